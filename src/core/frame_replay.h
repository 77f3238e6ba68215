// FrameReplay: the second pass, one captured frame at a time.
//
// Every frame is written back into the emulation, the voices' VoiceState
// records are brought up to date (frequency, pulse width, control, envelope
// requests) and the writer is told what each voice did, always in the same
// order:
//
//   clock.setTime, beginFrame, [envelopeUpdate 0 1 2], setFilter,
//   per voice 0 1 2: gateOff | gateHeld | setSound + gateOn, endFrame,
//   then the envelope generators run for the frame's ticks.
//
// A tune for two or three SIDs has a captured frame per SID and play call;
// the replay takes them together and reports all voices (0..5 or 0..8) and
// every SID's filter in the same order.
//
// Each voice call shows the writer the VoiceValues copied from the voice's
// VoiceState at that moment: this frame's frequency, pulse width and control
// but the previous frame's envelope registers, state and level: the writers
// judge a note by how loud it was when the frame began.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "c64/voice_state.h"
#include "core/captured_frame.h"
#include "writers/conversion_clock.h"
#include "writers/sound_record.h"
#include "writers/voice_values.h"

namespace resonote {

class C64Memory;
class OutputWriter;

class FrameReplay {
public:
    // The clock is the run's: the replay sets it from every frame's stamp.
    // `voices` are three per SID, the first SID's first. With ownPitchUnderSync a hard-synced voice always shows its own
    // frequency register, never its sync source's.
    FrameReplay(ConversionClock& clock, C64Memory& memory, std::span<VoiceState> voices,
                const EnvelopeTables& envelopeTables, bool checkEnvelope, const std::vector<SoundRecord>& sounds,
                bool ownPitchUnderSync = false);

    // What a writer is shown of a voice.
    static VoiceValues valuesOf(const VoiceState& voice) {
        return {voice.frequency,      voice.pulseWidth, voice.control,       voice.attackDecay,
                voice.sustainRelease, voice.syncPitch,  voice.envelopeState, voice.envelopeLevel};
    }

    // One play call of a tune for one SID.
    void replay(const CapturedFrame& frame, OutputWriter& writer);
    // One play call: a frame per SID (as many as the voices have SIDs; any
    // more are left out), the time stamp and envelope ticks from the first.
    void replay(std::span<const CapturedFrame* const> sidFrames, OutputWriter& writer);

private:
    // replay for a fixed number of SIDs; `voices_` holds their voices.
    template <int Sids>
    void replaySids(const CapturedFrame* const* sidFrames, OutputWriter& writer);
    // `first` is the number of the SID's voice 0 over all SIDs.
    void updateFrequencies(const CapturedFrame& frame, int first);
    // `local` is the voice's number within its SID's frame.
    void updateVoice(const CapturedFrame& frame, int voice, int local, OutputWriter& writer);

    ConversionClock& clock_;
    C64Memory& memory_;
    std::span<VoiceState> voices_;
    const EnvelopeTables& envelopeTables_;
    bool checkEnvelope_;
    const std::vector<SoundRecord>& sounds_;
    bool ownPitchUnderSync_;
};

}  // namespace resonote
