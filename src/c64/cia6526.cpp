/*
 * Two 16-bit down-counters are stepped in closed form, and their underflows are kept as interrupt
 * flags. Reads, writes and direct set-up of timer A first go through advance(), which turns the
 * cycles since the last access into steps for run(). Timer A runs first, because its underflow
 * count may be timer B's step count. A register change therefore affects only the cycles after its
 * own. nextInterruptCycle() predicts from the same counters without moving them.
 */
#include "c64/cia6526.h"

namespace resonote {

namespace {

constexpr std::uint8_t kStart = 0x01;
constexpr std::uint8_t kOneShot = 0x08;
constexpr std::uint8_t kForceLoad = 0x10;
constexpr std::uint8_t kCountCnt = 0x20;  // timer A: count CNT instead of cycles
constexpr std::uint8_t kInterruptBit = 0x80;

}  // namespace

void Cia6526::reset() {
    counter_ = {0xFFFF, 0xFFFF};
    latch_ = {0xFFFF, 0xFFFF};
    control_ = {0, 0};
    registers_.fill(0);
    flags_ = 0;
    mask_ = 0;
    cycle_ = 0;
}

// For timer B, the mode bits 0x00 (cycles) and 0x40 (underflows of A) count; 0x20 and 0x60 leave
// it standing still even when started.
bool Cia6526::counting(unsigned t) const {
    if ((control_[t] & kStart) == 0) return false;
    if (t == 0) return (control_[0] & kCountCnt) == 0;
    const unsigned mode = control_[1] & 0x60;
    return mode == 0x00 || mode == 0x40;
}

std::uint64_t Cia6526::run(unsigned t, std::uint64_t count) {
    if (count == 0 || !counting(t)) return 0;
    const std::uint64_t value = counter_[t];
    // A count equal to the value just reaches 0, which is not yet an underflow. Past this test
    // count is at least value + 1, so the subtraction below cannot wrap.
    if (count <= value) {
        counter_[t] = static_cast<std::uint16_t>(value - count);
        return 0;
    }
    // The first underflow comes value + 1 steps in, then one every latch + 1.
    const std::uint64_t period = std::uint64_t{latch_[t]} + 1;
    const std::uint64_t afterFirst = count - (value + 1);
    // Clearing the start bit discards the remaining steps, so a one-shot timer reports one
    // underflow however long the count.
    if (control_[t] & kOneShot) {
        control_[t] = static_cast<std::uint8_t>(control_[t] & ~kStart);
        counter_[t] = latch_[t];
        return 1;
    }
    // Mostly the count covers one underflow (a sample player's timer read
    // or acknowledged once per period): no division.
    if (afterFirst < period) {
        counter_[t] = static_cast<std::uint16_t>(latch_[t] - afterFirst);
        return 1;
    }
    // With counter 2, latch 4 and count 9, the first underflow uses 3 steps and leaves 6. The
    // period is 5, so the counter ends at 4 - 1 = 3 and 1 + 6 / 5 = 2 underflows are returned.
    counter_[t] = static_cast<std::uint16_t>(latch_[t] - afterFirst % period);
    return 1 + afterFirst / period;
}

void Cia6526::advance(std::uint64_t cycle) {
    // An earlier cycle would make the unsigned difference below wrap to a huge elapsed time.
    if (cycle <= cycle_) return;
    const std::uint64_t elapsed = cycle - cycle_;
    cycle_ = cycle;
    const bool bCountsA = countsUnderflowsOfA();
    const std::uint64_t underflowsA = run(0, elapsed);
    if (underflowsA != 0) flags_ |= kTimerAFlag;
    if (run(1, bCountsA ? underflowsA : elapsed) != 0) flags_ |= kTimerBFlag;
}

std::uint64_t Cia6526::cyclesToUnderflowA() const {
    if (!counting(0)) return kNever;
    return std::uint64_t{counter_[0]} + 1;
}

std::uint64_t Cia6526::nextInterruptCycle() const {
    if ((flags_ & mask_) != 0) return kNever;  // already asserted: it cannot rise
    std::uint64_t next = kNever;
    if ((mask_ & kTimerAFlag) && counting(0)) next = cycle_ + cyclesToUnderflowA();
    if ((mask_ & kTimerBFlag) && counting(1)) {
        std::uint64_t b = kNever;
        if (!countsUnderflowsOfA()) {
            b = cycle_ + std::uint64_t{counter_[1]} + 1;
        } else if (counting(0)) {
            // B underflows at A's (counter B + 1)-th underflow from now; a
            // one-shot A underflows once only.
            const std::uint64_t first = cyclesToUnderflowA();
            // With A at 9, latch 9 and B at 2, A underflows 10, 20 and 30 cycles from now, and B
            // at the third: 10 + 2 * 10 = 30. If A is one-shot and B is not 0, b stays kNever.
            if (counter_[1] == 0)
                b = cycle_ + first;
            else if ((control_[0] & kOneShot) == 0)
                b = cycle_ + first + std::uint64_t{counter_[1]} * (std::uint64_t{latch_[0]} + 1);
        }
        if (b < next) next = b;
    }
    return next;
}

std::uint8_t Cia6526::read(unsigned reg, std::uint64_t cycle) {
    advance(cycle);
    reg &= 0x0F;
    switch (reg) {
    case kTimerALow: return static_cast<std::uint8_t>(counter_[0]);
    case kTimerAHigh: return static_cast<std::uint8_t>(counter_[0] >> 8);
    case kTimerBLow: return static_cast<std::uint8_t>(counter_[1]);
    case kTimerBHigh: return static_cast<std::uint8_t>(counter_[1] >> 8);
    case kInterruptControl: {
        // Disabled sources still show in the low bits: flags 0x03 read as 0x83 with mask 0x02, but
        // as 0x03 with mask 0.
        const std::uint8_t value = static_cast<std::uint8_t>(flags_ | ((flags_ & mask_) != 0 ? kInterruptBit : 0));
        flags_ = 0;
        return value;
    }
    case kControlA: return static_cast<std::uint8_t>(control_[0] & ~kForceLoad);
    case kControlB: return static_cast<std::uint8_t>(control_[1] & ~kForceLoad);
    case 0x0:
    case 0x1: {
        // Output bits as written, inputs (direction bit 0) read 1.
        const std::uint8_t direction = registers_[reg + 2];
        // For example, 0xA5 written with direction 0x0F reads as 0x05 | 0xF0 = 0xF5.
        return static_cast<std::uint8_t>((registers_[reg] & direction) | ~direction);
    }
    default: return registers_[reg];
    }
}

void Cia6526::write(unsigned reg, std::uint8_t value, std::uint64_t cycle) {
    advance(cycle);
    reg &= 0x0F;
    switch (reg) {
    case kTimerALow:
    case kTimerBLow: {
        const unsigned t = reg == kTimerALow ? 0 : 1;
        // Only the latch changes here; the counter takes the new low byte at its next load.
        latch_[t] = static_cast<std::uint16_t>((latch_[t] & 0xFF00) | value);
        return;
    }
    case kTimerAHigh:
    case kTimerBHigh: {
        // The high byte also loads a stopped timer, as on the chip.
        const unsigned t = reg == kTimerAHigh ? 0 : 1;
        latch_[t] = static_cast<std::uint16_t>((latch_[t] & 0x00FF) | (value << 8));
        if ((control_[t] & kStart) == 0) counter_[t] = latch_[t];
        return;
    }
    case kInterruptControl:
        if (value & kInterruptBit)
            mask_ |= value & 0x1F;
        else
            mask_ &= static_cast<std::uint8_t>(~value);
        return;
    case kControlA:
    case kControlB: {
        const unsigned t = reg == kControlA ? 0 : 1;
        // The load works on a running timer too. Its bit is a one-time command, so it is not
        // stored.
        if (value & kForceLoad) counter_[t] = latch_[t];
        control_[t] = static_cast<std::uint8_t>(value & ~kForceLoad);
        return;
    }
    default: registers_[reg] = value; return;
    }
}

void Cia6526::setTimerA(std::uint16_t latch, bool running, std::uint64_t cycle) {
    advance(cycle);
    latch_[0] = latch;
    counter_[0] = latch;
    // The whole control byte is replaced, which also drops one-shot and CNT mode; a flag already
    // raised stays set.
    control_[0] = running ? kStart : 0;
}

}  // namespace resonote
