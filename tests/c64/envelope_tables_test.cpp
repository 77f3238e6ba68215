// The envelope tables at 44100 Hz against the chip's times, and the shape of
// the decay/release curve.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "c64/envelope_tables.h"

using namespace resonote;

namespace {

// Steps are 16.16 fixed point with the fraction cut off. The attack climbs 255 levels, so row 0
// gives 255 * 65536 / 99 = 168804; the decay walks the 1571 positions of the release curve, so
// 1571 * 65536 / 393 = 261977.
struct RateRow {
    unsigned n;
    std::uint32_t attackTicks;
    std::uint32_t attackStep;
    std::uint32_t decayTicks;
    std::uint32_t decayStep;
};

constexpr std::array<RateRow, 16> kRatesAt44100 = {{
    {0, 99, 168804, 393, 261977},
    {1, 353, 47341, 1084, 94978},
    {2, 695, 24045, 2135, 48223},
    {3, 1048, 15946, 3219, 31984},
    {4, 1644, 10165, 5050, 20387},
    {5, 2428, 6882, 7456, 13808},
    {6, 2947, 5670, 9049, 11377},
    {7, 3455, 4836, 10608, 9705},
    {8, 4327, 3862, 13285, 7749},
    {9, 10784, 1549, 33112, 3109},
    {10, 21569, 774, 66225, 1554},
    {11, 34507, 484, 105947, 971},
    {12, 43117, 387, 132383, 777},
    {13, 129373, 129, 397218, 259},
    {14, 215608, 77, 661985, 155},
    {15, 344982, 48, 1059203, 97},
}};

TEST(EnvelopeTables, ratesAt44100MatchTheChipTimes) {
    const EnvelopeTables tables = EnvelopeTables::forSampleRate(44100);
    EXPECT_EQ(tables.sampleRate, 44100u);
    for (const RateRow& row : kRatesAt44100) {
        SCOPED_TRACE(row.n);
        // Tick counts come from static functions and steps from the built table, so a wrong
        // division shows as a bad step beside a good tick count.
        EXPECT_EQ(EnvelopeTables::attackTicks(44100, row.n), row.attackTicks);
        EXPECT_EQ(tables.attackStep[row.n], row.attackStep);
        EXPECT_EQ(EnvelopeTables::decayTicks(44100, row.n), row.decayTicks);
        EXPECT_EQ(tables.decayStep[row.n], row.decayStep);
    }
}

TEST(EnvelopeTables, tickCountsNeverDropToZero) {
    // At 4000 Hz the fastest attack lasts 9 ticks; the floor of 1 keeps the
    // division defined for any rate the engine accepts.
    for (std::uint32_t rate : {4000u, 8000u, 44100u, 48000u}) {
        const EnvelopeTables tables = EnvelopeTables::forSampleRate(rate);
        for (unsigned n = 0; n < 16; ++n) {
            EXPECT_GE(EnvelopeTables::attackTicks(rate, n), 1u);
            // A step of 0 would leave the envelope standing still. High sample rates with slow
            // settings come closest: row 15 at 44100 Hz has an attack step of just 48.
            EXPECT_GT(tables.attackStep[n], 0u);
            EXPECT_GT(tables.decayStep[n], 0u);
        }
    }
    EXPECT_EQ(EnvelopeTables::attackTicks(4000, 0), 9u);
}

TEST(EnvelopeTables, releaseCurveHoldsLowerLevelsLonger) {
    const EnvelopeTables tables = EnvelopeTables::forSampleRate(44100);
    // Fatal, because front() and back() below need a curve that is not empty.
    ASSERT_EQ(tables.releaseCurve.size(), 1571u);
    EXPECT_EQ(tables.releaseCurve.front(), 255);
    EXPECT_EQ(tables.releaseCurve.back(), 0);

    std::map<int, int> repeats;
    for (std::size_t i = 0; i < tables.releaseCurve.size(); ++i) {
        if (i > 0) {
            ASSERT_LE(tables.releaseCurve[i], tables.releaseCurve[i - 1]) << "the curve only falls, at " << i;
        }
        ++repeats[tables.releaseCurve[i]];
    }
    // Positions spent on each level. Summed over the ranges: 161 * 2 + 39 * 4 + 28 * 8 + 12 * 16 +
    // 8 * 32 + 7 * 60 + 1 = 1571, the size asserted above.
    const auto expectedRepeat = [](int level) {
        if (level >= 95) return 2;
        if (level >= 56) return 4;
        if (level >= 28) return 8;
        if (level >= 16) return 16;
        if (level >= 8) return 32;
        if (level >= 1) return 60;
        return 1;
    };
    // The map's operator[] yields 0 for a level the curve skips, so a missing level fails here
    // too.
    for (int level = 0; level <= 255; ++level) EXPECT_EQ(repeats[level], expectedRepeat(level)) << "level " << level;
}

TEST(EnvelopeTables, levelPositionIsTheFirstPositionAtOrBelowTheLevel) {
    const EnvelopeTables tables = EnvelopeTables::forSampleRate(44100);
    EXPECT_EQ(tables.levelPosition[255], 0);
    // Levels 255 down to 95 fill 161 * 2 = 322 positions, 0 to 321, so 94 starts at 322.
    EXPECT_EQ(tables.levelPosition[94], 322);
    EXPECT_EQ(tables.levelPosition[0], 1570);
    for (int level = 0; level <= 255; ++level) {
        const unsigned position = tables.levelPosition[static_cast<unsigned>(level)];
        EXPECT_LE(tables.releaseCurve[position], level);
        // As the curve does not rise, a higher level just before this position proves that no
        // earlier one qualifies. Position 0 has no predecessor to check.
        if (position > 0) {
            EXPECT_GT(tables.releaseCurve[position - 1], level);
        }
    }
}

}  // namespace
