#include "core/frame_replay.h"

#include <algorithm>

#include "c64/c64_memory.h"
#include "c64/envelope_generator.h"
#include "core/frame_capture.h"
#include "core/heard_pitch.h"
#include "writers/output_writer.h"

namespace resonote {

FrameReplay::FrameReplay(ConversionClock& clock, C64Memory& memory, std::span<VoiceState> voices,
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
    const CapturedFrame* const one[] = {&frame};
    replaySids<1>(one, writer);
}

void FrameReplay::replay(std::span<const CapturedFrame* const> sidFrames, OutputWriter& writer) {
    // The number of SIDs as a constant of each path: the one-SID path of
    // nearly every tune stays as short as it was before there were others.
    switch (std::min(sidFrames.size(), voices_.size() / kVoiceCount)) {
    case 0: break;
    case 1: replaySids<1>(sidFrames.data(), writer); break;
    case 2: replaySids<2>(sidFrames.data(), writer); break;
    default: replaySids<kMaxSidCount>(sidFrames.data(), writer); break;
    }
}

template <int Sids>
void FrameReplay::replaySids(const CapturedFrame* const* sidFrames, OutputWriter& writer) {
    constexpr int kVoices = Sids * kVoiceCount;
    const CapturedFrame& first = *sidFrames[0];
    clock_.setTime(static_cast<std::uint32_t>(first.seconds), static_cast<std::uint32_t>(first.microseconds));
    writer.beginFrame();
    if (checkEnvelope_) {
        for (int v = 0; v < kVoices; ++v) writer.envelopeUpdate(valuesOf(voices_[static_cast<unsigned>(v)]), v);
    } else {
        // Without the generators every gated voice counts as fully loud.
        for (int v = 0; v < kVoices; ++v) voices_[static_cast<unsigned>(v)].envelopeLevel = 255;
    }

    restoreFrame(first, memory_);
    for (int sid = 1; sid < Sids; ++sid) restoreExtraSid(*sidFrames[sid], sid - 1, memory_);
    for (int sid = 0; sid < Sids; ++sid) {
        const std::uint8_t* registers = sidFrames[sid]->sidRegisters.data();
        writer.setFilter(sid, (registers[0x15] & 7) | (registers[0x16] << 3), registers[0x17] >> 4, registers[0x17] & 7,
                         registers[0x18] & 0x70);
    }

    for (int sid = 0; sid < Sids; ++sid) updateFrequencies(*sidFrames[sid], sid * kVoiceCount);
    for (int sid = 0; sid < Sids; ++sid) {
        const CapturedFrame& frame = *sidFrames[sid];
        for (int local = 0; local < kVoiceCount; ++local) {
            const int v = sid * kVoiceCount + local;
            VoiceState& voice = voices_[static_cast<unsigned>(v)];
            voice.gateSetWritten = frame.gateSetWritten[static_cast<unsigned>(local)];
            voice.gateClearWritten = frame.gateClearWritten[static_cast<unsigned>(local)];
            updateVoice(frame, v, local, writer);
        }
    }
    writer.endFrame();

    // The generators are independent, so each runs the frame's ticks in one
    // go (the same result as interleaving them tick by tick).
    if (checkEnvelope_ && first.envelopeTicks > 0)
        for (int v = 0; v < kVoices; ++v)
            advanceEnvelope(voices_[static_cast<unsigned>(v)], envelopeTables_,
                            static_cast<std::uint32_t>(first.envelopeTicks));
}

void FrameReplay::updateFrequencies(const CapturedFrame& frame, int first) {
    const auto pitches = heardPitches(frame, ownPitchUnderSync_);
    for (int v = 0; v < kVoiceCount; ++v) {
        VoiceState& voice = voices_[static_cast<unsigned>(first + v)];
        voice.frequency = pitches[static_cast<unsigned>(v)].frequency;
        voice.syncPitch = pitches[static_cast<unsigned>(v)].fromSyncSource ? 1 : 0;
    }
}

void FrameReplay::updateVoice(const CapturedFrame& frame, int v, int local, OutputWriter& writer) {
    VoiceState& voice = voices_[static_cast<unsigned>(v)];
    const std::uint8_t stateBefore = voice.envelopeState;
    std::uint8_t request = stateBefore;
    voice.pulseWidth =
        static_cast<std::uint16_t>((frame.reg(7 * local + 2) | (frame.reg(7 * local + 3) << 8)) & 0x0FFF);
    const std::uint8_t previous = voice.control;
    voice.control = frame.control(local);
    const auto shown = [&] {
        VoiceValues values = valuesOf(voice);
        values.steadyFrames = frame.steadyFrames[static_cast<unsigned>(local)];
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
        const int index = frame.soundIndex[static_cast<unsigned>(local)];
        if (index >= 0 && static_cast<std::size_t>(index) < sounds_.size()) {
            writer.setSound(v, index, sounds_[static_cast<std::size_t>(index)],
                            frame.noiseNote[static_cast<unsigned>(local)] != 0);
        } else {
            // The note never selected a waveform, so it has no sound and is
            // silent. The writer still gets the note start (the text dump
            // prints its column), announced with sound index -1 so that the
            // MIDI writer ends the voice's previous note and starts none.
            writer.setSound(v, -1, SoundRecord{}, false);
        }
        writer.gateOn(shown(), v);
    }

    const std::uint8_t attackDecay = frame.reg(7 * local + 5);
    const std::uint8_t sustainRelease = frame.reg(7 * local + 6);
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
