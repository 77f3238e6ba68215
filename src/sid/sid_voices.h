// The SID voices as every layer of the library speaks of them: how many the
// conversion follows, the bits of their control registers and the phases of
// their envelopes.
//
// The emulation (c64) keeps the voices, the conversion (core) copies them
// into the writers' records and the writers read them; none of those may
// include another's headers, so the numbers they share live here, below all
// of them. Header-only: there is nothing to link.
#pragma once

#include <cstdint>

namespace resonote {

// The voices of one SID chip, numbered 0..2 (register bases $D400, $D407,
// $D40E). Every per-voice array of one chip has this size.
inline constexpr int kVoiceCount = 3;

// A tune may play up to three SID chips (PSID and RSID versions 3 and 4).
// The conversion numbers their voices on: 0..2 the first chip's, 3..5 the
// second's, 6..8 the third's; its per-voice arrays have room for all.
inline constexpr int kMaxSidCount = 3;
inline constexpr int kMaxVoiceCount = kMaxSidCount * kVoiceCount;

// Envelope state codes. The writers test 6, 8 and 10; the replay requests 0
// and 2, adding 0x20 when the voice's AD or SR register changed.
namespace EnvelopeState {
inline constexpr std::uint8_t kStartAttack = 0;
inline constexpr std::uint8_t kStartRelease = 2;
inline constexpr std::uint8_t kAttack = 4;
inline constexpr std::uint8_t kDecay = 6;
inline constexpr std::uint8_t kSustain = 8;
inline constexpr std::uint8_t kRelease = 10;
inline constexpr std::uint8_t kRedecay = 12;  // decay towards a lowered sustain level
inline constexpr std::uint8_t kSilent = 14;
inline constexpr std::uint8_t kParametersChanged = 0x20;
}  // namespace EnvelopeState

// Control register bits ($D404, $D40B, $D412).
namespace VoiceControl {
inline constexpr std::uint8_t kGate = 0x01;
inline constexpr std::uint8_t kSync = 0x02;
inline constexpr std::uint8_t kRingModulation = 0x04;
inline constexpr std::uint8_t kTest = 0x08;
inline constexpr std::uint8_t kTriangle = 0x10;
inline constexpr std::uint8_t kSawtooth = 0x20;
inline constexpr std::uint8_t kPulse = 0x40;
inline constexpr std::uint8_t kNoise = 0x80;
}  // namespace VoiceControl

}  // namespace resonote
