// Cia6526: one MOS 6526 Complex Interface Adapter, its two interval timers
// and its interrupt control register, as RSID tunes program them.
//
// The chip is advanced lazily: every access names the CPU cycle it happens
// at, and the timers are brought forward to that cycle in constant time
// (underflows are counted by division, never cycle by cycle), so a timer of
// 0 or 1 cycle costs no more than a slow one. A timer counts down once per
// cycle from its value to 0; the cycle after 0 it underflows, sets its
// interrupt flag and reloads from its latch, so a latch of N gives one
// underflow every N + 1 cycles. One-shot mode stops it at the underflow.
// Timer B counts either cycles or timer A's underflows. Counting the CNT pin
// (no signal on a C64 without a user-port device) means never counting.
//
// The interrupt control register ($xD) reads as the five source flags with
// bit 7 set when a flagged source is enabled in the mask, and the read
// clears all of them (the interrupt line drops). A write with bit 7 set
// enables the sources of its set bits, with bit 7 clear disables them; an
// enabled source whose flag is already set asserts the line at once, as
// the chip does. The line of CIA 1 is the processor's IRQ, that of CIA 2
// its NMI.
//
// Not modelled: the time-of-day clock, the serial port, the one or two
// cycles of delay the chip adds between a start or a load and counting, and
// the ports' peripherals (port reads give the output bits and 1 for every
// input, as with no key pressed and nothing plugged in).
#pragma once

#include <array>
#include <cstdint>

namespace resonote {

class Cia6526 {
public:
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};

    // Registers (the address's low four bits).
    static constexpr unsigned kTimerALow = 0x4;
    static constexpr unsigned kTimerAHigh = 0x5;
    static constexpr unsigned kTimerBLow = 0x6;
    static constexpr unsigned kTimerBHigh = 0x7;
    static constexpr unsigned kInterruptControl = 0xD;
    static constexpr unsigned kControlA = 0xE;
    static constexpr unsigned kControlB = 0xF;

    // Interrupt sources in the ICR.
    static constexpr std::uint8_t kTimerAFlag = 0x01;
    static constexpr std::uint8_t kTimerBFlag = 0x02;

    // Power-up state: timers at $FFFF with their latches, stopped, no source
    // enabled, the clock at cycle 0.
    void reset();

    std::uint8_t read(unsigned reg, std::uint64_t cycle);
    void write(unsigned reg, std::uint8_t value, std::uint64_t cycle);

    // The interrupt line at the cycle (an enabled source has its flag set).
    bool interruptAsserted(std::uint64_t cycle) {
        advance(cycle);
        return (flags_ & mask_) != 0;
    }
    // The first cycle after the last advance at which the line can rise
    // without another register access; kNever when it cannot (it is already
    // asserted, or no enabled source is counting).
    std::uint64_t nextInterruptCycle() const;

    // Setting a timer up directly, as the machine's start-up state does.
    void setTimerA(std::uint16_t latch, bool running, std::uint64_t cycle);
    void enableSources(std::uint8_t sources) { mask_ |= sources & 0x1F; }

    std::uint16_t timerA() const { return counter_[0]; }
    std::uint16_t timerB() const { return counter_[1]; }
    std::uint16_t latchA() const { return latch_[0]; }
    std::uint8_t interruptMask() const { return mask_; }
    std::uint8_t interruptFlags() const { return flags_; }

private:
    // Brings both timers to the cycle.
    void advance(std::uint64_t cycle);
    // Runs timer `t` `count` steps (cycles, or underflows of A for timer B
    // in that mode); returns its underflows.
    std::uint64_t run(unsigned t, std::uint64_t count);
    bool counting(unsigned t) const;
    bool countsUnderflowsOfA() const { return (control_[1] & 0x60) == 0x40; }
    // Cycles from the last advance to timer A's first underflow (kNever
    // when it does not count cycles).
    std::uint64_t cyclesToUnderflowA() const;

    std::array<std::uint16_t, 2> counter_{};
    std::array<std::uint16_t, 2> latch_{};
    std::array<std::uint8_t, 2> control_{};
    std::array<std::uint8_t, 16> registers_{};  // ports and the registers not modelled
    std::uint8_t flags_ = 0;
    std::uint8_t mask_ = 0;
    std::uint64_t cycle_ = 0;
};

}  // namespace resonote
