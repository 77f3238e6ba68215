#include "c64/envelope_generator.h"

#include <algorithm>
#include <limits>

namespace resonote {

namespace {

constexpr std::uint32_t kLength = EnvelopeTables::kCurveLength;
constexpr std::uint32_t kAttackTop = 256u << 16;  // the attack ends once pos passes 255

std::uint32_t position(const VoiceState& voice) { return voice.envelopeCounter >> 16; }

// The curve level at a position, positions past the end reading the final 0.
std::uint8_t curveAt(const EnvelopeTables& tables, std::uint32_t pos) {
    return tables.releaseCurve[std::min(pos, kLength - 1)];
}

void enterSustain(VoiceState& voice) {
    voice.envelopeState = EnvelopeState::kSustain;
    voice.envelopeStep = &envelope::sustainTick;
}

// A decay reaching the sustain level, or running off the end of the curve,
// settles at the sustain level.
[[gnu::noinline]] void settleAtSustain(VoiceState& voice) {
    voice.envelopeLevel = voice.sustainLevel;
    enterSustain(voice);
}

// A decay towards a lowered sustain level stops there, or at 0 when it runs
// off the end of the curve.
[[gnu::noinline]] void endRedecay(VoiceState& voice, const EnvelopeTables& tables, std::uint32_t pos) {
    voice.envelopeLevel = pos >= kLength ? tables.releaseCurve[kLength - 1] : voice.sustainLevel;
    enterSustain(voice);
}

// The tick after the climb passed 255: the decay starts at the top of the
// curve, or the envelope settles at once when the sustain level is 255.
// Kept out of line so the climbing tick stays short.
[[gnu::noinline]] void endAttack(VoiceState& voice, const EnvelopeTables& tables) {
    voice.envelopeState = EnvelopeState::kDecay;
    voice.envelopeCounter = 0;
    voice.envelopeRate = tables.decayStep[voice.attackDecay & 0x0F];
    voice.envelopeStep = &envelope::decayTick;
    voice.envelopeLevel = tables.releaseCurve[0];
    if (voice.envelopeLevel > voice.sustainLevel) {
        voice.envelopeCounter = voice.envelopeRate;
    } else {
        voice.envelopeLevel = voice.sustainLevel;
        enterSustain(voice);
    }
}

}  // namespace

namespace envelope {

void startAttack(VoiceState& voice, const EnvelopeTables& tables) {
    voice.envelopeState = EnvelopeState::kAttack;
    // A note restarted while it still sounds climbs from where it is.
    voice.envelopeCounter = static_cast<std::uint32_t>(voice.envelopeLevel) << 16;
    voice.envelopeRate = tables.attackStep[voice.attackDecay >> 4];
    voice.envelopeStep = &attackTick;
    attackTick(voice, tables);
}

void attackTick(VoiceState& voice, const EnvelopeTables& tables) {
    const std::uint32_t pos = position(voice);
    if (pos <= 255) [[likely]] {
        voice.envelopeLevel = static_cast<std::uint8_t>(pos);
        voice.envelopeCounter += voice.envelopeRate;
        return;
    }
    endAttack(voice, tables);
}

void attackNewRate(VoiceState& voice, const EnvelopeTables& tables) {
    voice.envelopeRate = tables.attackStep[voice.attackDecay >> 4];
    voice.envelopeStep = &attackTick;
    attackTick(voice, tables);
}

void decayTick(VoiceState& voice, const EnvelopeTables& tables) {
    // Past the end the clamped position reads the curve's final 0, which is
    // never above the sustain level: one test covers both ways out.
    const std::uint8_t level = curveAt(tables, position(voice));
    if (level > voice.sustainLevel) [[likely]] {
        voice.envelopeLevel = level;
        voice.envelopeCounter += voice.envelopeRate;
        return;
    }
    settleAtSustain(voice);
}

void decayNewRate(VoiceState& voice, const EnvelopeTables& tables) {
    voice.envelopeRate = tables.decayStep[voice.attackDecay & 0x0F];
    voice.envelopeStep = &decayTick;
    decayTick(voice, tables);
}

void sustainTick(VoiceState&, const EnvelopeTables&) {}

void sustainNewLevel(VoiceState& voice, const EnvelopeTables& tables) {
    // A raised sustain level does not lift the envelope; a lowered one makes
    // it fall on along the curve from where the decay stopped.
    if (voice.envelopeLevel <= voice.sustainLevel) {
        enterSustain(voice);
        return;
    }
    voice.envelopeState = EnvelopeState::kRedecay;
    voice.envelopeStep = &redecayTick;
    voice.envelopeRate = tables.decayStep[voice.attackDecay & 0x0F];
    redecayTick(voice, tables);
}

void redecayTick(VoiceState& voice, const EnvelopeTables& tables) {
    const std::uint32_t pos = position(voice);
    const std::uint8_t level = curveAt(tables, pos);
    if (level > voice.sustainLevel) [[likely]] {
        voice.envelopeLevel = level;
        voice.envelopeCounter += voice.envelopeRate;
        return;
    }
    endRedecay(voice, tables, pos);
}

void redecayNewRate(VoiceState& voice, const EnvelopeTables& tables) {
    voice.envelopeRate = tables.decayStep[voice.attackDecay & 0x0F];
    voice.envelopeStep = &redecayTick;
    redecayTick(voice, tables);
}

void startRelease(VoiceState& voice, const EnvelopeTables& tables) {
    voice.envelopeState = EnvelopeState::kRelease;
    voice.envelopeCounter = static_cast<std::uint32_t>(tables.levelPosition[voice.envelopeLevel]) << 16;
    voice.envelopeRate = tables.decayStep[voice.sustainRelease & 0x0F];
    voice.envelopeStep = &releaseTick;
    releaseTick(voice, tables);
}

void releaseTick(VoiceState& voice, const EnvelopeTables& tables) {
    const std::uint32_t pos = position(voice);
    if (pos < kLength) [[likely]] {
        voice.envelopeLevel = tables.releaseCurve[pos];
        voice.envelopeCounter += voice.envelopeRate;
        return;
    }
    voice.envelopeLevel = 0;
}

void releaseNewRate(VoiceState& voice, const EnvelopeTables& tables) {
    voice.envelopeRate = tables.decayStep[voice.sustainRelease & 0x0F];
    voice.envelopeStep = &releaseTick;
    releaseTick(voice, tables);
}

void silentTick(VoiceState&, const EnvelopeTables&) {}

}  // namespace envelope

namespace {

// Ticks, from counter c growing by rate per tick, during which the position
// stays below `limit`: the ticks of a state before the one that leaves it.
std::uint32_t ticksBelow(std::uint32_t counter, std::uint32_t rate, std::uint64_t limit) {
    if (counter >= limit) return 0;
    if (rate == 0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>((limit - counter + rate - 1) / rate);
}

// Runs k ticks that all stay in the state: the level is that of the last
// one, the counter has moved k times.
void moveAlongCurve(VoiceState& voice, const EnvelopeTables& tables, std::uint32_t k) {
    const std::uint64_t last = voice.envelopeCounter + std::uint64_t{k - 1} * voice.envelopeRate;
    voice.envelopeLevel = tables.releaseCurve[last >> 16];
    voice.envelopeCounter = static_cast<std::uint32_t>(last + voice.envelopeRate);
}

}  // namespace

void advanceEnvelope(VoiceState& voice, const EnvelopeTables& tables, std::uint32_t ticks) {
    while (ticks > 0) {
        const EnvelopeStep step = voice.envelopeStep;
        std::uint32_t run = 0;
        if (step == &envelope::attackTick) {
            run = std::min(ticks, ticksBelow(voice.envelopeCounter, voice.envelopeRate, kAttackTop));
            if (run > 0) {
                const std::uint64_t last = voice.envelopeCounter + std::uint64_t{run - 1} * voice.envelopeRate;
                voice.envelopeLevel = static_cast<std::uint8_t>(last >> 16);
                voice.envelopeCounter = static_cast<std::uint32_t>(last + voice.envelopeRate);
            }
        } else if (step == &envelope::decayTick || step == &envelope::redecayTick) {
            // Both run on while the curve is above the sustain level, that is
            // below the first position at or under it.
            const std::uint64_t limit = std::uint64_t{tables.levelPosition[voice.sustainLevel]} << 16;
            run = std::min(ticks, ticksBelow(voice.envelopeCounter, voice.envelopeRate, limit));
            if (run > 0) moveAlongCurve(voice, tables, run);
        } else if (step == &envelope::releaseTick) {
            run = std::min(ticks, ticksBelow(voice.envelopeCounter, voice.envelopeRate, std::uint64_t{kLength} << 16));
            if (run > 0) moveAlongCurve(voice, tables, run);
            if (run < ticks) voice.envelopeLevel = 0;  // at the end of the curve every further tick is the same
            return;
        } else if (step == nullptr || step == &envelope::sustainTick || step == &envelope::silentTick) {
            return;
        }
        ticks -= run;
        if (ticks == 0) return;
        // The tick that changes state, or a start or new-rate operation.
        step(voice, tables);
        --ticks;
    }
}

}  // namespace resonote
