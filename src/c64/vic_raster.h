// VicRaster: the part of the VIC-II that a tune's timing depends on, the
// raster counter and the raster interrupt.
//
// The beam runs a fixed number of lines of a fixed number of cycles (PAL
// 312 lines of 63 cycles, NTSC 263 of 65), so the line is a pure function
// of the CPU cycle: line = (cycle / cycles per line) mod lines. When the
// beam starts the line held in the compare register ($D012 and bit 7 of
// $D011), the raster flag (bit 0 of $D019) is set; with bit 0 of $D01A it
// asserts the processor's IRQ until the program writes a 1 to that bit of
// $D019. A compare value beyond the last line never matches. Like the CIA,
// the chip is advanced lazily in constant time per access.
//
// The other VIC registers are plain storage (sprites, colours, modes do
// not reach the SID). Not modelled: the cycles the VIC takes from the
// processor on bad lines and for sprites, light pen and collisions.
#pragma once

#include <array>
#include <cstdint>

namespace resonote {

class VicRaster {
public:
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};
    static constexpr unsigned kPalLines = 312;
    static constexpr unsigned kPalCyclesPerLine = 63;
    static constexpr unsigned kNtscLines = 263;
    static constexpr unsigned kNtscCyclesPerLine = 65;

    // Cleared registers, the raster flag clear, the beam at line 0 of cycle 0.
    void reset(bool ntsc);

    // Reads and writes of $D000-$D03F (the register is the address's low six
    // bits; the chip repeats every 64 bytes up to $D3FF).
    std::uint8_t read(unsigned reg, std::uint64_t cycle);
    void write(unsigned reg, std::uint8_t value, std::uint64_t cycle);

    bool interruptAsserted(std::uint64_t cycle) {
        advance(cycle);
        return (latch_ & enable_ & 0x0F) != 0;
    }
    // First cycle after the last advance at which the raster interrupt can
    // assert the line; kNever when it cannot (disabled, already latched or
    // asserted, or a compare line that does not exist).
    std::uint64_t nextInterruptCycle() const;

    // The compare line without writing through the bus (the start-up state).
    void setCompareLine(unsigned line);

    unsigned line(std::uint64_t cycle) const { return static_cast<unsigned>((cycle / cyclesPerLine_) % lines_); }
    unsigned lines() const { return lines_; }
    unsigned cyclesPerLine() const { return cyclesPerLine_; }
    std::uint32_t cyclesPerFrame() const { return lines_ * cyclesPerLine_; }
    unsigned compareLine() const { return compare_; }

private:
    void advance(std::uint64_t cycle);
    // line(cycle) for a read: the beam's line is kept from the last read and
    // moved on by one line where it can, since reads come in cycle order.
    unsigned lineAt(std::uint64_t cycle);
    // First cycle > `after` at which the beam starts the compare line.
    std::uint64_t nextCompareStart(std::uint64_t after) const;

    std::array<std::uint8_t, 64> registers_{};
    unsigned lines_ = kPalLines;
    unsigned cyclesPerLine_ = kPalCyclesPerLine;
    unsigned compare_ = 0;
    std::uint8_t latch_ = 0;   // $D019 source flags
    std::uint8_t enable_ = 0;  // $D01A
    std::uint64_t cycle_ = 0;
    // The first start of the compare line after cycle_ (kNever for none),
    // kept so that the common accesses need no division.
    std::uint64_t nextCompare_ = 0;
    // The line of the last read and the cycle at which it began.
    unsigned line_ = 0;
    std::uint64_t lineStart_ = 0;
};

}  // namespace resonote
