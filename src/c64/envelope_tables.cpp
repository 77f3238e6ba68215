#include "c64/envelope_tables.h"

#include <cmath>

namespace resonote {

const std::array<float, 16> EnvelopeTables::kAttackMilliseconds = {
    2.25286055f, 8.00995731f, 15.7696037f, 23.7795620f, 37.2963638f, 55.0684586f, 66.8330841f, 78.3473969f,
    98.1219788f, 244.554016f, 489.108032f, 782.472717f, 977.715454f, 2933.64697f, 4889.07812f, 7822.72510f,
};

const std::array<float, 16> EnvelopeTables::kDecayMilliseconds = {
    8.91777706f, 24.5940514f, 48.4185905f, 73.0116653f, 114.512474f, 169.078354f, 205.199432f, 240.551971f,
    301.266113f, 750.858215f, 1501.71545f, 2402.43677f, 3001.89307f, 9007.21387f, 15010.9980f, 24018.2109f,
};

namespace {

std::uint32_t ticksFor(std::uint32_t rate, float milliseconds) {
    // Kept in single precision step by step: R * time, then * 0.001.
    const float product = static_cast<float>(rate) * milliseconds;
    const float ticks = std::floor(product * 0.001f);
    const auto whole = static_cast<std::uint32_t>(ticks);
    return whole == 0 ? 1 : whole;
}

// How many curve positions each level occupies, from 255 downwards: the
// longer holds below 95, 56, 28, 16, 8 and 1 model the chip's slower
// exponential counter at low levels.
struct CurveSegment {
    int highestLevel;
    int lowestLevel;
    int repeat;
};

constexpr std::array<CurveSegment, 7> kCurveSegments = {{
    {255, 95, 2},
    {94, 56, 4},
    {55, 28, 8},
    {27, 16, 16},
    {15, 8, 32},
    {7, 1, 60},
    {0, 0, 1},
}};

}  // namespace

std::uint32_t EnvelopeTables::attackTicks(std::uint32_t rate, unsigned n) {
    return ticksFor(rate, kAttackMilliseconds[n & 15]);
}

std::uint32_t EnvelopeTables::decayTicks(std::uint32_t rate, unsigned n) {
    return ticksFor(rate, kDecayMilliseconds[n & 15]);
}

EnvelopeTables EnvelopeTables::forSampleRate(std::uint32_t rate) {
    EnvelopeTables tables;
    tables.sampleRate = rate;

    std::uint32_t position = 0;
    for (const CurveSegment& segment : kCurveSegments)
        for (int level = segment.highestLevel; level >= segment.lowestLevel; --level)
            for (int i = 0; i < segment.repeat; ++i) tables.releaseCurve[position++] = static_cast<std::uint8_t>(level);

    // The curve falls monotonically, so one pass from the top finds, for every
    // level, the first position at or below it.
    std::uint32_t scan = 0;
    for (int level = 255; level >= 0; --level) {
        while (tables.releaseCurve[scan] > level) ++scan;
        tables.levelPosition[static_cast<unsigned>(level)] = static_cast<std::uint16_t>(scan);
    }

    for (unsigned n = 0; n < 16; ++n) {
        tables.attackStep[n] = 0xFF0000u / attackTicks(rate, n);
        tables.decayStep[n] = (kCurveLength * 65536u) / decayTicks(rate, n);
    }
    return tables;
}

}  // namespace resonote
