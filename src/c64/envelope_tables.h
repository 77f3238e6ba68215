// EnvelopeTables: the SID envelope generator's curves and rates for one
// sample rate, shared by the three voices.
//
// The generator ticks once per sample period. Attack is a straight climb
// from the current level to 255; decay and release follow releaseCurve, a
// stand-in for the chip's exponential fall in which the levels are held
// longer the lower they are (twice per step at the top, sixty times at the
// bottom). The times per rate nibble are the chip's attack and
// decay/release times; the counter increments are derived from them for the
// sample rate, so a decay of rate n runs through the whole curve in its time
// whatever the sample rate.
#pragma once

#include <array>
#include <cstdint>

namespace resonote {

struct EnvelopeTables {
    // Positions of the decay/release curve, from 255 (position 0) down to 0
    // (position 1570).
    static constexpr std::uint32_t kCurveLength = 1571;

    // Datasheet times in milliseconds per rate nibble, as single-precision
    // values (the tick counts are computed in single precision from them).
    static const std::array<float, 16> kAttackMilliseconds;
    static const std::array<float, 16> kDecayMilliseconds;

    std::array<std::uint8_t, kCurveLength> releaseCurve{};
    // First curve position holding a level of at most v.
    std::array<std::uint16_t, 256> levelPosition{};
    // 16.16 counter increments per tick.
    std::array<std::uint32_t, 16> attackStep{};
    std::array<std::uint32_t, 16> decayStep{};
    std::uint32_t sampleRate = 0;

    // Tables for `rate` ticks per second (the engine accepts 4000-48000).
    static EnvelopeTables forSampleRate(std::uint32_t rate);

    // Ticks that a full attack or decay of rate nibble n lasts at the sample
    // rate: floor(rate * milliseconds * 0.001) in single precision, at least 1.
    static std::uint32_t attackTicks(std::uint32_t rate, unsigned n);
    static std::uint32_t decayTicks(std::uint32_t rate, unsigned n);
};

}  // namespace resonote
