// ConversionClock: frame steps in CPU cycles, snapping to whole seconds, and
// setTime.
#include <gtest/gtest.h>

#include "writers/conversion_clock.h"

using namespace resonote;

namespace {
// Steps a ConversionClock frame by frame and checks the time it shows against cycle arithmetic.
// Each step adds a frame's CPU cycles; when they fill a second at the given clock rate, the second
// counts on and the surplus is dropped. The two constants are those rates, in cycles per second.
constexpr std::uint32_t kPal = 985248;
constexpr std::uint32_t kNtsc = 1022727;

// Frames counted in the first second.
int framesInFirstSecond(std::uint16_t frameCycles, std::uint32_t clockHz) {
    ConversionClock clock;
    int frames = 0;
    // The frame that completes the second is counted too, so the result is clockHz / frameCycles
    // rounded up: 1022727 / 17045 is just over 60 and gives 61.
    while (clock.wholeSeconds() == 0) {
        clock.advanceFrame(frameCycles, clockHz);
        ++frames;
    }
    return frames;
}
}  // namespace

TEST(ConversionClock, PalFiftyHertzFrames) {
    ConversionClock clock;
    EXPECT_EQ(clock, ConversionClock{});
    clock.advanceFrame(19705, kPal);
    EXPECT_EQ(clock.wholeSeconds(), 0u);
    EXPECT_EQ(clock.microseconds, 20000u);  // 19705 cycles of 985248
    for (int i = 1; i < 50; ++i) clock.advanceFrame(19705, kPal);
    EXPECT_EQ(clock.minutes, 0u);
    EXPECT_EQ(clock.seconds, 1u);
    EXPECT_EQ(clock.microseconds, 0u);
    EXPECT_EQ(clock.cycleAccumulator, 0u);  // 2 cycles over: snapped to the second
    EXPECT_EQ(clock.totalMicroseconds, 1000000u);
    // 2950 more frames make 60 seconds in all. The total is exact only because the 2 surplus
    // cycles of each second are not carried along.
    for (int i = 0; i < 50 * 59; ++i) clock.advanceFrame(19705, kPal);
    EXPECT_EQ(clock.minutes, 1u);
    EXPECT_EQ(clock.seconds, 0u);
    EXPECT_EQ(clock.totalMicroseconds, 60000000u);
}

TEST(ConversionClock, FramesPerSecond) {
    EXPECT_EQ(framesInFirstSecond(19705, kPal), 50);
    EXPECT_EQ(framesInFirstSecond(16421, kPal), 60);
    EXPECT_EQ(framesInFirstSecond(20455, kNtsc), 50);
    EXPECT_EQ(framesInFirstSecond(17045, kNtsc), 61);  // 60 frames are 27 cycles short
}

TEST(ConversionClock, SetTimeKeepsTheCycleAccumulator) {
    ConversionClock clock;
    clock.advanceFrame(19705, kPal);
    clock.setTime(125, 500);
    EXPECT_EQ(clock.minutes, 2u);
    EXPECT_EQ(clock.seconds, 5u);
    EXPECT_EQ(clock.microseconds, 500u);
    EXPECT_EQ(clock.totalMicroseconds, 125000500u);
    EXPECT_EQ(clock.cycleAccumulator, 19705u);
    clock.setTime(4295, 0);  // 4295 s: total microseconds wrap at 2^32
    // 4295000000 - 4294967296 leaves 32704.
    EXPECT_EQ(clock.totalMicroseconds, static_cast<std::uint32_t>(4295ull * 1000000ull));
}

TEST(ConversionClock, AFactorWorkedOutOnceGivesTheSameTimes) {
    struct Case {
        std::uint16_t frameCycles;
        std::uint32_t clockHz;
    };
    // Besides the usual frame lengths, a short frame and the largest 16-bit one, neither of which
    // divides its second evenly.
    const Case cases[] = {{19705, kPal}, {16421, kPal}, {20455, kNtsc}, {17045, kNtsc}, {4926, kPal}, {65535, kNtsc}};
    for (const Case& c : cases) {
        ConversionClock each;
        ConversionClock once;
        const double factor = ConversionClock::microsecondsPerCycle(c.clockHz);
        for (int frame = 0; frame < 3000; ++frame) {
            each.advanceFrame(c.frameCycles, c.clockHz);
            once.advanceFrame(c.frameCycles, c.clockHz, factor);
            // Compared after each frame, so a rounding difference is reported where it first
            // appears.
            ASSERT_EQ(once, each) << c.frameCycles << " cycles at " << c.clockHz << " Hz, frame " << frame;
        }
    }
}
