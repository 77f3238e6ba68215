#include "core/steady_pitch.h"

#include <optional>

#include "c64/voice_state.h"
#include "core/heard_pitch.h"

namespace resonote {

void markSteadyPitches(std::span<CapturedFrame> frames, bool ownPitchUnderSync, const NoteTable& notes) {
    // From the last frame backwards: the run of a frame is one more than the
    // next frame's when both hold the same note.
    std::array<std::optional<int>, kVoiceCount> nextNote{};
    std::array<std::uint16_t, kVoiceCount> nextRun{};
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        const auto pitches = heardPitches(*frame, ownPitchUnderSync);
        for (int v = 0; v < kVoiceCount; ++v) {
            const auto i = static_cast<unsigned>(v);
            std::optional<int> note;
            if (frame->control(v) & VoiceControl::kGate)
                if (const auto match = notes.nearestNote(pitches[i].frequency)) note = match->note;
            std::uint16_t run = 0;
            if (note)
                run = (nextNote[i] == note && nextRun[i] < 0xFFFF) ? static_cast<std::uint16_t>(nextRun[i] + 1) : 1;
            frame->steadyFrames[i] = run;
            nextNote[i] = note;
            nextRun[i] = run;
        }
    }
}

}  // namespace resonote
