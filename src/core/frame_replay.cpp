#include "core/frame_replay.h"

#include "c64/c64_memory.h"
#include "c64/envelope_generator.h"
#include "core/frame_capture.h"
#include "core/heard_pitch.h"
#include "writers/output_writer.h"

namespace resonote {

FrameReplay::FrameReplay(ConversionClock& clock, C64Memory& memory, std::array<VoiceState, kVoiceCount>& voices,
                         const EnvelopeTables& envelopeTables, bool checkEnvelope,
                         const std::vector<SoundRecord>& sounds, bool ownPitchUnderSync)
    : clock_(clock),
      memory_(memory),
      voices_(voices),
      envelopeTables_(envelopeTables),
      checkEnvelope_(checkEnvelope),
      sounds_(sounds),
      ownPitchUnderSync_(ownPitchUnderSync) {}

void FrameReplay::replay(const CapturedFrame& frame, OutputWriter& writer) {
    clock_.setTime(static_cast<std::uint32_t>(frame.seconds), static_cast<std::uint32_t>(frame.microseconds));
    writer.beginFrame();
    if (checkEnvelope_) {
        for (int v = 0; v < kVoiceCount; ++v) writer.envelopeUpdate(valuesOf(voices_[static_cast<unsigned>(v)]), v);
    } else {
        // Without the generators every gated voice counts as fully loud.
        for (auto& voice : voices_) voice.envelopeLevel = 255;
    }

    restoreFrame(frame, memory_);
    const std::uint8_t* sid = frame.sidRegisters.data();
    writer.setFilter((sid[0x15] & 7) | (sid[0x16] << 3), sid[0x17] >> 4, sid[0x17] & 7, sid[0x18] & 0x70);

    updateFrequencies(frame);
    for (int v = 0; v < kVoiceCount; ++v) {
        VoiceState& voice = voices_[static_cast<unsigned>(v)];
        voice.gateSetWritten = frame.gateSetWritten[static_cast<unsigned>(v)];
        voice.gateClearWritten = frame.gateClearWritten[static_cast<unsigned>(v)];
        updateVoice(frame, v, writer);
    }
    writer.endFrame();

    // The three generators are independent, so each runs the frame's ticks
    // in one go (the same result as interleaving them tick by tick).
    if (checkEnvelope_ && frame.envelopeTicks > 0)
        for (auto& voice : voices_)
            advanceEnvelope(voice, envelopeTables_, static_cast<std::uint32_t>(frame.envelopeTicks));
}

void FrameReplay::updateFrequencies(const CapturedFrame& frame) {
    const auto pitches = heardPitches(frame, ownPitchUnderSync_);
    for (int v = 0; v < kVoiceCount; ++v) {
        VoiceState& voice = voices_[static_cast<unsigned>(v)];
        voice.frequency = pitches[static_cast<unsigned>(v)].frequency;
        voice.syncPitch = pitches[static_cast<unsigned>(v)].fromSyncSource ? 1 : 0;
    }
}

void FrameReplay::updateVoice(const CapturedFrame& frame, int v, OutputWriter& writer) {
    VoiceState& voice = voices_[static_cast<unsigned>(v)];
    const std::uint8_t stateBefore = voice.envelopeState;
    std::uint8_t request = stateBefore;
    voice.pulseWidth = static_cast<std::uint16_t>((frame.reg(7 * v + 2) | (frame.reg(7 * v + 3) << 8)) & 0x0FFF);
    const std::uint8_t previous = voice.control;
    voice.control = frame.control(v);
    const auto shown = [&] {
        VoiceValues values = valuesOf(voice);
        values.steadyFrames = frame.steadyFrames[static_cast<unsigned>(v)];
        return values;
    };

    if (!(voice.control & VoiceControl::kGate)) {
        if (previous & VoiceControl::kGate) request = EnvelopeState::kStartRelease;
        if (!checkEnvelope_) voice.envelopeLevel = 0;
        writer.gateOff(shown(), v);
    } else if (!voice.gateClearWritten && (previous & VoiceControl::kGate)) {
        writer.gateHeld(shown(), v);
    } else {
        // A note starts: the gate rose, or was cleared and set again inside
        // the play call.
        request = EnvelopeState::kStartAttack;
        const int index = frame.soundIndex[static_cast<unsigned>(v)];
        if (index >= 0 && static_cast<std::size_t>(index) < sounds_.size()) {
            writer.setSound(v, index, sounds_[static_cast<std::size_t>(index)],
                            frame.noiseNote[static_cast<unsigned>(v)] != 0);
        } else {
            // The note never selected a waveform, so it has no sound and is
            // silent. The writer still gets the note start (the text dump
            // prints its column), announced with sound index -1 so that the
            // MIDI writer ends the voice's previous note and starts none.
            writer.setSound(v, -1, SoundRecord{}, false);
        }
        writer.gateOn(shown(), v);
    }

    const std::uint8_t attackDecay = frame.reg(7 * v + 5);
    const std::uint8_t sustainRelease = frame.reg(7 * v + 6);
    if (attackDecay != voice.attackDecay || sustainRelease != voice.sustainRelease)
        request |= EnvelopeState::kParametersChanged;
    voice.attackDecay = attackDecay;
    voice.sustainRelease = sustainRelease;

    const auto sustain = static_cast<std::uint8_t>(17 * (sustainRelease >> 4));
    if (stateBefore == EnvelopeState::kSustain)
        voice.sustainLevel = voice.envelopeLevel < voice.sustainLevel ? 0 : sustain;
    else
        voice.sustainLevel = sustain;

    voice.envelopeStep = envelopeOpFor(request);
    voice.envelopeState = static_cast<std::uint8_t>(request & 0xDE);
}

}  // namespace resonote
