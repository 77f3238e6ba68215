// FrameReplay: the second pass, one captured frame at a time.
//
// Every frame is written back into the emulation, the three VoiceState
// records are brought up to date (frequency, pulse width, control, envelope
// requests) and the writer is told what each voice did, always in the same
// order:
//
//   clock.setTime, beginFrame, [envelopeUpdate 0 1 2], setFilter,
//   per voice 0 1 2: gateOff | gateHeld | setSound + gateOn, endFrame,
//   then the envelope generators run for the frame's ticks.
//
// During the voice calls a VoiceState shows this frame's frequency, pulse
// width and control but the previous frame's envelope registers, state and
// level: the writers judge a note by how loud it was when the frame began.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "c64/voice_state.h"
#include "core/captured_frame.h"
#include "core/sound_record.h"

namespace resonote {

class C64Memory;
class OutputWriter;

class FrameReplay {
public:
    FrameReplay(C64Memory& memory, std::array<VoiceState, 3>& voices, const EnvelopeTables& envelopeTables,
                bool checkEnvelope, const std::vector<SoundRecord>& sounds);

    void replay(const CapturedFrame& frame, OutputWriter& writer);

private:
    void updateFrequencies(const CapturedFrame& frame);
    void updateVoice(const CapturedFrame& frame, int voice, OutputWriter& writer);

    C64Memory& memory_;
    std::array<VoiceState, 3>& voices_;
    const EnvelopeTables& envelopeTables_;
    bool checkEnvelope_;
    const std::vector<SoundRecord>& sounds_;
};

}  // namespace resonote
