/*
 * Derives the beam's line from the CPU cycle count and turns its arrival at the compare line into
 * a latched interrupt flag. Each register access first goes through advance(), which moves cycle_
 * forward and latches the flag once the cached nextCompare_ is reached. Both advance() and
 * nextInterruptCycle() rely on nextCompare_ being the first start after cycle_, so a change to the
 * compare line or geometry must recompute it. The line that reads return is cached apart from
 * this, in line_ and lineStart_.
 */
#include "c64/vic_raster.h"

namespace resonote {

namespace {

constexpr unsigned kControl1 = 0x11;  // bit 7: bit 8 of the raster line
constexpr unsigned kRaster = 0x12;
constexpr unsigned kInterruptLatch = 0x19;
constexpr unsigned kInterruptEnable = 0x1A;
constexpr std::uint8_t kRasterSource = 0x01;

}  // namespace

void VicRaster::reset(bool ntsc) {
    registers_.fill(0);
    lines_ = ntsc ? kNtscLines : kPalLines;
    cyclesPerLine_ = ntsc ? kNtscCyclesPerLine : kPalCyclesPerLine;
    latch_ = 0;
    enable_ = 0;
    cycle_ = 0;
    line_ = 0;
    lineStart_ = 0;
    // Must come last: it computes nextCompare_ from the geometry and cycle_ set above. The search
    // is strictly after cycle 0, so on PAL the first match is at 312 * 63 = 19656.
    setCompareLine(0);
}

unsigned VicRaster::lineAt(std::uint64_t cycle) {
    const std::uint64_t intoLine = cycle - lineStart_;  // wraps when cycle lies before it
    if (intoLine < cyclesPerLine_) return line_;
    if (intoLine < 2 * std::uint64_t{cyclesPerLine_}) {
        lineStart_ += cyclesPerLine_;
        line_ = line_ + 1 == lines_ ? 0 : line_ + 1;
        return line_;
    }
    const std::uint64_t index = cycle / cyclesPerLine_;
    lineStart_ = index * cyclesPerLine_;
    line_ = static_cast<unsigned>(index % lines_);
    return line_;
}

std::uint64_t VicRaster::nextCompareStart(std::uint64_t after) const {
    if (compare_ >= lines_) return kNever;
    const std::uint64_t frame = cyclesPerFrame();
    const std::uint64_t offset = std::uint64_t{compare_} * cyclesPerLine_;
    // Starts of the compare line are offset + k * frame; the first one > after.
    if (after < offset) return offset;
    const std::uint64_t k = (after - offset) / frame + 1;
    return offset + k * frame;
}

void VicRaster::advance(std::uint64_t cycle) {
    if (cycle <= cycle_) return;
    cycle_ = cycle;
    // A start of the compare line in (old cycle_, cycle] latches the flag.
    if (nextCompare_ <= cycle) {
        // Several starts passed in one advance set the flag just once.
        latch_ |= kRasterSource;
        nextCompare_ = nextCompareStart(cycle);
    }
}

std::uint64_t VicRaster::nextInterruptCycle() const {
    if ((enable_ & kRasterSource) == 0 || (latch_ & kRasterSource) != 0) return kNever;
    return nextCompare_;
}

void VicRaster::setCompareLine(unsigned line) {
    compare_ = line & 0x1FF;
    nextCompare_ = nextCompareStart(cycle_);
}

std::uint8_t VicRaster::read(unsigned reg, std::uint64_t cycle) {
    advance(cycle);
    reg &= 0x3F;
    switch (reg) {
    case kControl1: {
        const unsigned now = lineAt(cycle);
        return static_cast<std::uint8_t>((registers_[kControl1] & 0x7F) | ((now & 0x100) ? 0x80 : 0));
    }
    case kRaster: return static_cast<std::uint8_t>(lineAt(cycle));
    case kInterruptLatch: return static_cast<std::uint8_t>(latch_ | 0x70 | ((latch_ & enable_ & 0x0F) != 0 ? 0x80 : 0));
    case kInterruptEnable: return static_cast<std::uint8_t>(enable_ | 0xF0);
    default:
        // Registers $2F-$3F do not exist and read $FF.
        return reg >= 0x2F ? 0xFF : registers_[reg];
    }
}

void VicRaster::write(unsigned reg, std::uint8_t value, std::uint64_t cycle) {
    advance(cycle);
    reg &= 0x3F;
    switch (reg) {
    case kControl1:
        registers_[kControl1] = value;
        // Bit 7 of the value becomes bit 8 of the compare line; the low eight bits stay.
        setCompareLine((compare_ & 0xFF) | ((value & 0x80u) << 1));
        return;
    case kRaster: setCompareLine((compare_ & 0x100) | value); return;
    case kInterruptLatch: latch_ = static_cast<std::uint8_t>(latch_ & ~value & 0x0F); return;
    case kInterruptEnable: enable_ = value & 0x0F; return;
    default: registers_[reg] = value; return;
    }
}

}  // namespace resonote
