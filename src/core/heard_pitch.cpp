/*
 * Works out the pitches in two passes: first each voice's own 16-bit register value, then the
 * replacement of synced voices in ascending order.
 */
#include "core/heard_pitch.h"

#include "c64/voice_state.h"

namespace resonote {

std::array<HeardPitch, kVoiceCount> heardPitches(const CapturedFrame& frame, bool ownPitchUnderSync) {
    std::array<HeardPitch, kVoiceCount> pitches{};
    for (int v = 0; v < kVoiceCount; ++v)
        pitches[static_cast<unsigned>(v)].frequency =
            static_cast<std::uint32_t>(frame.reg(7 * v) | (frame.reg(7 * v + 1) << 8));
    if (ownPitchUnderSync) return pitches;
    // Voice 0 sees voice 2 unchanged, later voices the values already
    // replaced before them.
    for (int v = 0; v < kVoiceCount; ++v) {
        HeardPitch& pitch = pitches[static_cast<unsigned>(v)];
        if (!(frame.control(v) & VoiceControl::kSync)) continue;
        const int source = VoiceState::syncSourceOf(v);
        const std::uint32_t sourceFrequency = pitches[static_cast<unsigned>(source)].frequency;
        if (sourceFrequency == 0 || (frame.control(source) & VoiceControl::kTest)) continue;
        // The ratio counts only when the voice's own sync target is synced too; otherwise the
        // source always wins. With the voice at 0x1000, a source at 0x1800 is below 0x2000 and
        // replaces it, while one at 0x2000 does not.
        if (!(frame.control(VoiceState::syncTargetOf(v)) & VoiceControl::kSync) ||
            sourceFrequency < 2 * pitch.frequency) {
            pitch.frequency = sourceFrequency;
            pitch.fromSyncSource = true;
        }
    }
    return pitches;
}

}  // namespace resonote
