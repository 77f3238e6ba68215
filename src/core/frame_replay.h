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
// Each voice call shows the writer the VoiceValues copied from the voice's
// VoiceState at that moment: this frame's frequency, pulse width and control
// but the previous frame's envelope registers, state and level: the writers
// judge a note by how loud it was when the frame began.
#pragma once

#include <array>
#include <cstdint>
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
    // With ownPitchUnderSync a hard-synced voice always shows its own
    // frequency register, never its sync source's.
    FrameReplay(ConversionClock& clock, C64Memory& memory, std::array<VoiceState, kVoiceCount>& voices,
                const EnvelopeTables& envelopeTables, bool checkEnvelope, const std::vector<SoundRecord>& sounds,
                bool ownPitchUnderSync = false);

    // What a writer is shown of a voice.
    static VoiceValues valuesOf(const VoiceState& voice) {
        return {voice.frequency,      voice.pulseWidth, voice.control,       voice.attackDecay,
                voice.sustainRelease, voice.syncPitch,  voice.envelopeState, voice.envelopeLevel};
    }

    void replay(const CapturedFrame& frame, OutputWriter& writer);

private:
    void updateFrequencies(const CapturedFrame& frame);
    void updateVoice(const CapturedFrame& frame, int voice, OutputWriter& writer);

    ConversionClock& clock_;
    C64Memory& memory_;
    std::array<VoiceState, kVoiceCount>& voices_;
    const EnvelopeTables& envelopeTables_;
    bool checkEnvelope_;
    const std::vector<SoundRecord>& sounds_;
    bool ownPitchUnderSync_;
};

}  // namespace resonote
