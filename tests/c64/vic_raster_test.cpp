// VicRaster: the raster counter of both video standards and the raster
// interrupt with its latch, enable and acknowledge.
#include "c64/vic_raster.h"

#include <gtest/gtest.h>

namespace resonote {
namespace {

TEST(VicRaster, LineFollowsTheCycle) {
    struct Case {
        bool ntsc;
        std::uint64_t cycle;
        unsigned line;
    };
    // clang-format off
    const Case cases[] = {
        {false, 0, 0}, {false, 62, 0}, {false, 63, 1}, {false, 63 * 311, 311}, {false, 19656, 0},
        {false, 19656 + 63 * 0x137, 0x137}, {true, 65, 1}, {true, 65 * 262, 262}, {true, 17095, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        VicRaster vic;
        vic.reset(c.ntsc);
        EXPECT_EQ(vic.line(c.cycle), c.line) << c.cycle;
        EXPECT_EQ(vic.read(0x12, c.cycle), c.line & 0xFF);
        EXPECT_EQ(vic.read(0x11, c.cycle) & 0x80, (c.line & 0x100) ? 0x80 : 0);
    }
}

TEST(VicRaster, ReadsInAnyOrderGiveTheLineOfTheirCycle) {
    // One chip read again and again, as a polling loop does: within a line,
    // one line on, several lines on, over the frame's end, and back.
    // clang-format off
    const std::uint64_t cycles[] = {0, 10, 62, 63, 125, 126, 200, 63 * 311 + 5, 19656 + 1, 19656 + 64, 19656 + 63 * 256,
                                    19656 + 63 * 256 + 70, 40, 19656 * 3 + 62, 19656 * 3 + 63, 19656 * 3 + 125};
    // clang-format on
    for (const bool ntsc : {false, true}) {
        VicRaster vic;
        vic.reset(ntsc);
        for (const std::uint64_t cycle : cycles) {
            const unsigned line = vic.line(cycle);
            EXPECT_EQ(vic.read(0x12, cycle), line & 0xFF) << ntsc << " " << cycle;
            EXPECT_EQ(vic.read(0x11, cycle) & 0x80, (line & 0x100) ? 0x80 : 0) << ntsc << " " << cycle;
        }
    }
}

TEST(VicRaster, CompareLatchesAndEnableAssertsUntilAcknowledged) {
    VicRaster vic;
    vic.reset(false);
    vic.write(0x12, 100, 0);
    vic.write(0x1A, 0x01, 0);
    EXPECT_EQ(vic.nextInterruptCycle(), 6300u);
    EXPECT_FALSE(vic.interruptAsserted(6299));
    EXPECT_TRUE(vic.interruptAsserted(6300));
    EXPECT_EQ(vic.read(0x19, 6300), 0xF1);
    vic.write(0x19, 0x01, 6400);
    EXPECT_FALSE(vic.interruptAsserted(6400));
    EXPECT_EQ(vic.read(0x19, 6400), 0x70);
    EXPECT_EQ(vic.nextInterruptCycle(), 6300u + 19656u);
}

TEST(VicRaster, NinthBitSelectsLinesAbove255) {
    VicRaster vic;
    vic.reset(false);
    vic.write(0x11, 0x9B, 0);
    vic.write(0x12, 0x37, 0);
    vic.write(0x1A, 0x01, 0);
    EXPECT_EQ(vic.compareLine(), 0x137u);
    EXPECT_EQ(vic.nextInterruptCycle(), 0x137u * 63);
}

TEST(VicRaster, DisabledSourceLatchesWithoutLine) {
    VicRaster vic;
    vic.reset(false);
    vic.write(0x12, 10, 0);
    EXPECT_FALSE(vic.interruptAsserted(100'000));
    EXPECT_EQ(vic.read(0x19, 100'000) & 0x81, 0x01);
    EXPECT_EQ(vic.nextInterruptCycle(), VicRaster::kNever);
    vic.write(0x1A, 0x01, 100'000);  // enabling a latched source asserts
    EXPECT_TRUE(vic.interruptAsserted(100'000));
}

TEST(VicRaster, CompareBeyondTheLastLineNeverMatches) {
    for (const bool ntsc : {false, true}) {
        VicRaster vic;
        vic.reset(ntsc);
        vic.write(0x11, 0x80, 0);
        vic.write(0x12, ntsc ? 0x07 : 0x38, 0);  // line 263 NTSC, 312 PAL
        vic.write(0x1A, 0x01, 0);
        EXPECT_EQ(vic.nextInterruptCycle(), VicRaster::kNever);
        EXPECT_FALSE(vic.interruptAsserted(std::uint64_t{1} << 36));
    }
}

}  // namespace
}  // namespace resonote
