// Cia6526: timers, latches, one-shot and continuous mode, the interrupt
// control register and the time of the next interrupt.
#include "c64/cia6526.h"

#include <gtest/gtest.h>

namespace resonote {
namespace {

// Reading this register returns the raised flags and clears them. Writing it changes the mask:
// with bit 7 set the named sources are enabled, with bit 7 clear they are disabled.
constexpr unsigned kIcr = Cia6526::kInterruptControl;

// A CIA with timer A latched to `latch`, its interrupt enabled and started
// at cycle 0 with the control value.
Cia6526 timerA(std::uint16_t latch, std::uint8_t control = 0x11) {
    Cia6526 cia;
    cia.reset();
    // Low byte first: writing the high byte of a stopped timer loads the count from the whole
    // latch.
    cia.write(Cia6526::kTimerALow, static_cast<std::uint8_t>(latch), 0);
    cia.write(Cia6526::kTimerAHigh, static_cast<std::uint8_t>(latch >> 8), 0);
    // Bit 7 for "enable" and bit 0 for timer A. The default control value 0x11 is start (0x01)
    // plus force load (0x10).
    cia.write(kIcr, 0x81, 0);
    cia.write(Cia6526::kControlA, control, 0);
    return cia;
}

TEST(Cia6526, ResetTimersStoppedAtFFFF) {
    Cia6526 cia;
    cia.reset();
    // Read at cycle 100 to show that the count stands still: a running timer would have moved on
    // from 0xFFFF.
    EXPECT_EQ(cia.read(Cia6526::kTimerALow, 100), 0xFF);
    EXPECT_EQ(cia.read(Cia6526::kTimerAHigh, 100), 0xFF);
    EXPECT_EQ(cia.read(Cia6526::kTimerBHigh, 100), 0xFF);
    EXPECT_FALSE(cia.interruptAsserted(1'000'000));
    EXPECT_EQ(cia.nextInterruptCycle(), Cia6526::kNever);
}

// The count passes through latch to 0 and then reloads, so a period is latch + 1 cycles and the
// value is latch - cycle % (latch + 1). With latch 100, cycle 101 * 7 + 5 is five cycles into the
// eighth period and reads 95.
TEST(Cia6526, ContinuousTimerUnderflowsEveryLatchPlusOneCycles) {
    struct Case {
        std::uint16_t latch;
        std::uint64_t cycle;
        std::uint16_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {100, 0, 100}, {100, 1, 99}, {100, 100, 0}, {100, 101, 100}, {100, 102, 99},
        {100, 101 * 7 + 5, 95}, {0x4025, 0x4025, 0}, {0, 5, 0}, {1, 3, 0}, {1, 4, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        Cia6526 cia = timerA(c.latch);
        // C++ does not fix which of the two reads runs first. Both name the same cycle, so they
        // see the same count either way.
        const std::uint16_t value = static_cast<std::uint16_t>(cia.read(Cia6526::kTimerALow, c.cycle) |
                                                               (cia.read(Cia6526::kTimerAHigh, c.cycle) << 8));
        EXPECT_EQ(value, c.expected) << "latch " << c.latch << " cycle " << c.cycle;
    }
}

TEST(Cia6526, CountReadEveryCycleMatchesOneReadAtTheEnd) {
    // A timer brought forward cycle by cycle (no step passes more than one
    // underflow) reads as one brought to the same cycle at once.
    for (const std::uint16_t latch : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{7}, std::uint16_t{123}}) {
        Cia6526 stepped = timerA(latch);
        // Latch 0 underflows on each cycle, and latch 123 with its period of 124 still gets
        // through four underflows in 600 cycles.
        for (std::uint64_t cycle = 1; cycle <= 600; ++cycle) {
            Cia6526 direct = timerA(latch);
            EXPECT_EQ(stepped.read(Cia6526::kTimerALow, cycle), direct.read(Cia6526::kTimerALow, cycle))
                << latch << " " << cycle;
            EXPECT_EQ(stepped.read(Cia6526::kTimerAHigh, cycle), direct.read(Cia6526::kTimerAHigh, cycle));
        }
    }
}

TEST(Cia6526, InterruptFlagRisesAtUnderflowAndReadClearsIt) {
    Cia6526 cia = timerA(100);
    EXPECT_EQ(cia.nextInterruptCycle(), 101u);
    EXPECT_FALSE(cia.interruptAsserted(100));
    EXPECT_TRUE(cia.interruptAsserted(101));
    // Bit 7 says that an enabled source raised the line, bit 0 that it was timer A. This read
    // clears both, so the second read at the same cycle gives 0.
    EXPECT_EQ(cia.read(kIcr, 150), 0x81);
    EXPECT_FALSE(cia.interruptAsserted(150));
    EXPECT_EQ(cia.read(kIcr, 150), 0x00);
    // The second underflow, 2 * 101. The read at 150 clears the flag but does not shift the timer.
    EXPECT_EQ(cia.nextInterruptCycle(), 202u);
}

TEST(Cia6526, MaskedSourceSetsFlagWithoutLineUntilEnabled) {
    Cia6526 cia = timerA(10);
    cia.write(kIcr, 0x01, 0);  // disable timer A's interrupt
    // The timer underflowed at cycle 11, so its flag is up by now while the line stays quiet.
    EXPECT_FALSE(cia.interruptAsserted(50));
    EXPECT_EQ(cia.nextInterruptCycle(), Cia6526::kNever);
    cia.write(kIcr, 0x81, 60);  // enabling a flagged source asserts at once
    EXPECT_TRUE(cia.interruptAsserted(60));
    EXPECT_EQ(cia.read(kIcr, 60), 0x81);
}

// The underflow comes at cycle 51 as in continuous mode. The timer then clears its own start bit,
// and the count is back at 50 and stays there.
TEST(Cia6526, OneShotStopsAtUnderflowAndReloads) {
    Cia6526 cia = timerA(50, 0x19);  // start, one-shot, force load
    EXPECT_TRUE(cia.interruptAsserted(51));
    EXPECT_EQ(cia.read(kIcr, 52), 0x81);
    EXPECT_EQ(cia.read(Cia6526::kControlA, 1000) & 1, 0);
    EXPECT_EQ(cia.read(Cia6526::kTimerALow, 1000), 50);
    EXPECT_FALSE(cia.interruptAsserted(100'000));
    EXPECT_EQ(cia.nextInterruptCycle(), Cia6526::kNever);
}

TEST(Cia6526, StopAndRestartKeepsTheCount) {
    Cia6526 cia = timerA(1000);
    cia.write(Cia6526::kControlA, 0x00, 300);
    EXPECT_EQ(cia.read(Cia6526::kTimerALow, 5000) | (cia.read(Cia6526::kTimerAHigh, 5000) << 8), 700);
    // 0x01 starts without force load, so the count goes on from 1000 - 300 = 700. It needs 701
    // more cycles to underflow, which makes 5701.
    cia.write(Cia6526::kControlA, 0x01, 5000);
    EXPECT_EQ(cia.nextInterruptCycle(), 5701u);
}

TEST(Cia6526, HighByteLoadsOnlyAStoppedTimer) {
    Cia6526 cia = timerA(1000);
    cia.write(Cia6526::kTimerALow, 0x10, 10);
    cia.write(Cia6526::kTimerAHigh, 0x00, 10);
    // The running count is untouched, 1000 - 10 = 990, while the latch already holds the new value
    // for the next reload.
    EXPECT_EQ(cia.read(Cia6526::kTimerALow, 10) | (cia.read(Cia6526::kTimerAHigh, 10) << 8), 990);
    EXPECT_EQ(cia.latchA(), 0x10);
    cia.write(Cia6526::kControlA, 0x00, 10);
    // The same write to the stopped timer copies the latch into the count.
    cia.write(Cia6526::kTimerAHigh, 0x00, 11);
    EXPECT_EQ(cia.timerA(), 0x10);
}

// First B alone on the cycle count, where latch 9 gives an underflow at cycle 10, then B fed by A.
TEST(Cia6526, TimerBCountsCyclesOrUnderflowsOfA) {
    Cia6526 cia;
    cia.reset();
    cia.write(Cia6526::kTimerBLow, 9, 0);
    cia.write(Cia6526::kTimerBHigh, 0, 0);
    cia.write(kIcr, 0x82, 0);
    cia.write(Cia6526::kControlB, 0x11, 0);
    EXPECT_EQ(cia.nextInterruptCycle(), 10u);
    EXPECT_EQ(cia.read(kIcr, 10), 0x82);

    Cia6526 chained = timerA(99);
    chained.write(kIcr, 0x01, 0);  // only B interrupts
    chained.write(Cia6526::kTimerBLow, 2, 0);
    chained.write(Cia6526::kTimerBHigh, 0, 0);
    chained.write(kIcr, 0x82, 0);
    // Bit 6 makes B count A's underflows. A's latch of 99 gives it a period of 100 cycles.
    chained.write(Cia6526::kControlB, 0x51, 0);  // start, force load, count A's underflows
    // A underflows at 100, 200, 300: B (2) underflows at the third.
    EXPECT_EQ(chained.nextInterruptCycle(), 300u);
    EXPECT_FALSE(chained.interruptAsserted(299));
    EXPECT_TRUE(chained.interruptAsserted(300));
}

// With latch 0 there is an underflow on each cycle, so stepping through 2^40 of them one by one
// would not finish in any useful time. The count has to be worked out by arithmetic.
TEST(Cia6526, ZeroLatchCountsInConstantTime) {
    Cia6526 cia = timerA(0);
    EXPECT_EQ(cia.nextInterruptCycle(), 1u);
    EXPECT_TRUE(cia.interruptAsserted(std::uint64_t{1} << 40));
    cia.read(kIcr, std::uint64_t{1} << 40);
    EXPECT_EQ(cia.nextInterruptCycle(), (std::uint64_t{1} << 40) + 1);
}

// After a reset the port lines are inputs and read as ones. Once port A's direction register is
// all ones, the port reads back what was written to it.
TEST(Cia6526, PortsReadInputsAsOne) {
    Cia6526 cia;
    cia.reset();
    EXPECT_EQ(cia.read(0x1, 0), 0xFF);
    cia.write(0x2, 0xFF, 0);  // port A all outputs
    cia.write(0x0, 0x3C, 0);
    EXPECT_EQ(cia.read(0x0, 0), 0x3C);
}

}  // namespace
}  // namespace resonote
