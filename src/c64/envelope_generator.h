// The SID envelope generator: ADSR level of one voice, stepped once per
// sample tick.
//
// The generator lives in the voice's VoiceState: its state code, the step
// operation for that state, a 16.16 counter (the integer part is the
// position on the attack ramp or on the decay/release curve), the rate added
// per tick, the level and the sustain level. The frame replay picks the next
// operation once per frame from envelopeOps, indexed by a request code:
//
//   code = voice state (4..14), or 0 to start the attack, 2 to start the
//          release; + 0x20 when the voice's AD or SR register changed.
//
// and then ticks the voice. A tick is the stored operation called through
// its pointer: after the first tick of a start or new-rate operation the
// pointer holds the plain tick of the state, which is a table lookup, a
// comparison and an addition. advanceEnvelope() runs many ticks at once with
// exactly the same result as ticking one by one.
#pragma once

#include <array>
#include <cstdint>

#include "c64/envelope_tables.h"
#include "c64/voice_state.h"

namespace resonote {

namespace envelope {

void startAttack(VoiceState& voice, const EnvelopeTables& tables);
void startRelease(VoiceState& voice, const EnvelopeTables& tables);
void attackTick(VoiceState& voice, const EnvelopeTables& tables);
void decayTick(VoiceState& voice, const EnvelopeTables& tables);
void sustainTick(VoiceState& voice, const EnvelopeTables& tables);
void releaseTick(VoiceState& voice, const EnvelopeTables& tables);
void redecayTick(VoiceState& voice, const EnvelopeTables& tables);
void silentTick(VoiceState& voice, const EnvelopeTables& tables);
void attackNewRate(VoiceState& voice, const EnvelopeTables& tables);
void decayNewRate(VoiceState& voice, const EnvelopeTables& tables);
void sustainNewLevel(VoiceState& voice, const EnvelopeTables& tables);
void releaseNewRate(VoiceState& voice, const EnvelopeTables& tables);
void redecayNewRate(VoiceState& voice, const EnvelopeTables& tables);

}  // namespace envelope

// Step operations by request code / 2. Codes 16-30 and 0x30-0x3E are never
// formed (no operation enters such a state); they hold silentTick, which
// changes nothing.
inline constexpr std::array<EnvelopeStep, 32> envelopeOps = {
    &envelope::startAttack,     &envelope::startRelease,   &envelope::attackTick,     &envelope::decayTick,
    &envelope::sustainTick,     &envelope::releaseTick,    &envelope::redecayTick,    &envelope::silentTick,
    &envelope::silentTick,      &envelope::silentTick,     &envelope::silentTick,     &envelope::silentTick,
    &envelope::silentTick,      &envelope::silentTick,     &envelope::silentTick,     &envelope::silentTick,
    &envelope::startAttack,     &envelope::startRelease,   &envelope::attackNewRate,  &envelope::decayNewRate,
    &envelope::sustainNewLevel, &envelope::releaseNewRate, &envelope::redecayNewRate, &envelope::silentTick,
    &envelope::silentTick,      &envelope::silentTick,     &envelope::silentTick,     &envelope::silentTick,
    &envelope::silentTick,      &envelope::silentTick,     &envelope::silentTick,     &envelope::silentTick,
};

// The operation for a request code (0 to 0x3E; bit 0 and higher bits ignored).
inline EnvelopeStep envelopeOpFor(unsigned requestCode) { return envelopeOps[(requestCode >> 1) & 31]; }

// One tick of a voice: a plain call through its step, which must have been
// chosen (the replay does so before the first tick). A voice fresh from the
// reset has no step yet; advanceEnvelope leaves such a voice alone, this
// per-tick path does not check, to stay one indirect call.
inline void tickEnvelope(VoiceState& voice, const EnvelopeTables& tables) { voice.envelopeStep(voice, tables); }

// `ticks` ticks of a voice, the same as calling tickEnvelope that often: the
// runs inside one state are computed in closed form. A voice without a step
// (fresh from the reset) does not change.
void advanceEnvelope(VoiceState& voice, const EnvelopeTables& tables, std::uint32_t ticks);

// The silent record of a SID reset for voice 0..2: registers, envelope and
// gate-write copies 0, state 14, the sync links of the voice ring, no step.
inline void resetVoice(VoiceState& voice, int number) { voice = VoiceState::silent(number); }

}  // namespace resonote
