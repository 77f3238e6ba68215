// VoiceValues: what a writer is shown of one SID voice when the replay
// reports a gate or an envelope step.
//
// The replay keeps its own working record of every voice (with the envelope
// generator's counters) and copies these values out of it for each call, so
// the writers read a plain record of their own and know nothing of the
// emulation. The values are those of the moment of the call: the envelope
// registers of a note start are still the previous frame's.
#pragma once

#include <cstdint>

#include "sid/sid_voices.h"

namespace resonote {

struct VoiceValues {
    std::uint32_t frequency = 0;   // the 16-bit frequency register (the sync source's when syncPitch)
    std::uint16_t pulseWidth = 0;  // 12 bits
    std::uint8_t control = 0;      // VoiceControl bits
    std::uint8_t attackDecay = 0;
    std::uint8_t sustainRelease = 0;
    std::uint8_t syncPitch = 0;  // the frequency was replaced by the sync source's
    std::uint8_t envelopeState = EnvelopeState::kSilent;
    std::uint8_t envelopeLevel = 0;  // 0..255
    // Frames from this one on that keep the gate and the same note, for the
    // held-pitch mode (0 when it is off).
    std::uint16_t steadyFrames = 0;

    bool operator==(const VoiceValues&) const = default;
};

}  // namespace resonote
