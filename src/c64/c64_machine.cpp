#include "c64/c64_machine.h"

#include <algorithm>

#include "c64/kernal/kernal_image.h"

namespace resonote {

namespace {

constexpr std::uint8_t kRsidPort = 0x37;

void setWord(std::uint8_t* image, unsigned address, std::uint16_t word) {
    image[address] = static_cast<std::uint8_t>(word);
    image[address + 1] = static_cast<std::uint8_t>(word >> 8);
}

// Whether a write of the chip register can change an interrupt line or
// the cycle of the next interrupt: the VIC's raster compare, latch and
// enable registers; the CIA's timers, interrupt mask and controls. Colours,
// sprites, modes, ports, the time of day and the serial register are plain
// storage here (a sample player may flash the border thousands of times a
// second).
bool changesInterrupts(std::uint16_t address) {
    if ((address >> 8) >= 0xDC) {
        const unsigned reg = address & 0x0F;
        return (reg >= Cia6526::kTimerALow && reg <= Cia6526::kTimerBHigh) || reg >= Cia6526::kInterruptControl;
    }
    const unsigned reg = address & 0x3F;
    return reg == 0x11 || reg == 0x12 || reg == 0x19 || reg == 0x1A;
}

// Brings a chip to the cycle, so that its next event counts from it, and
// takes its line and next event, unless neither can have changed.
template <typename Chip>
void refresh(Chip& chip, auto& line, bool stale, std::uint64_t cycle) {
    if (!stale && cycle < line.rise) return;
    line.asserted = chip.interruptAsserted(cycle);
    line.rise = chip.nextInterruptCycle();
}

}  // namespace

void C64Machine::setUpRsidEnvironment(bool ntsc) {
    memory_.resetMemory(ntsc ? 2 : 1);
    std::uint8_t* ram = memory_.ram();
    std::uint8_t* rom = memory_.ioImage();
    std::copy_n(kernalImage + 2, kernalLength, rom + kernalLoadAddress);
    // The VIC's latched sources are the machine's now, not the I/O image's.
    rom[0xD019] = 0;
    setWord(ram, 0x0314, 0xEA31);
    setWord(ram, 0x0316, 0xFE66);
    setWord(ram, 0x0318, 0xFE47);
    ram[1] = kRsidPort;
    memory_.updateBanking();
    memory_.setMachineDevices(this);
    cpu_.setCycles(0);

    cia1_.reset();
    cia2_.reset();
    vic_.reset(ntsc);
    cia1_.setTimerA(ntsc ? kNtscKernalTimer : kPalKernalTimer, true, 0);
    cia1_.enableSources(Cia6526::kTimerAFlag);
    vic_.setCompareLine(kRsidRasterLine);
    cpu_.setIrqLine(false);
    cpu_.setNmiLine(false);
    irqRise_ = std::min(cia1_.nextInterruptCycle(), vic_.nextInterruptCycle());
    nmiRise_ = cia2_.nextInterruptCycle();
    stale_ = kCia1Chip | kVicChip | kCia2Chip;
}

void C64Machine::updateChips(std::uint64_t cycle) {
    // What updateLines() says of the chips together holds chip by chip: only a chip that changed, or whose event
    // has come, is looked at again (after an NMI handler's acknowledgement
    // CIA 2 alone).
    refresh(cia1_, cia1Line_, (stale_ & kCia1Chip) != 0, cycle);
    refresh(vic_, vicLine_, (stale_ & kVicChip) != 0, cycle);
    refresh(cia2_, cia2Line_, (stale_ & kCia2Chip) != 0, cycle);
    stale_ = 0;
    // A line that rose by itself since the last update rose at the cycle
    // predicted then, since no access came between; if this access dropped
    // it again (a read of the interrupt control register), the processor
    // still saw it asserted for those cycles.
    if (!cpu_.irqLine() && irqRise_ < cycle) cpu_.setIrqLine(true, irqRise_);
    cpu_.setIrqLine(cia1Line_.asserted || vicLine_.asserted, cycle);
    if (!cpu_.nmiLine() && nmiRise_ < cycle) cpu_.setNmiLine(true, nmiRise_);
    cpu_.setNmiLine(cia2Line_.asserted, cycle);
    irqRise_ = std::min(cia1Line_.rise, vicLine_.rise);
    nmiRise_ = cia2Line_.rise;
    cpu_.stopAt(nextEventCycle());
}

std::uint8_t C64Machine::read(std::uint16_t address, std::uint64_t cycle) {
    ++chipAccesses_;
    std::uint8_t value;
    switch (address >> 8) {
    case 0xDC: value = cia1_.read(address & 0x0F, cycle); break;
    case 0xDD: value = cia2_.read(address & 0x0F, cycle); break;
    default: value = vic_.read(address & 0x3F, cycle); break;
    }
    // Reading a CIA's interrupt control register clears its flags; every
    // other read leaves the chips as time made them.
    const bool cia = (address >> 8) >= 0xDC;
    if (cia && (address & 0x0F) == Cia6526::kInterruptControl) stale_ |= chipOf(address);
    updateLines(cycle);
    return value;
}

void C64Machine::write(std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
    ++chipAccesses_;
    switch (address >> 8) {
    case 0xDC: cia1_.write(address & 0x0F, value, cycle); break;
    case 0xDD: cia2_.write(address & 0x0F, value, cycle); break;
    default: vic_.write(address & 0x3F, value, cycle); break;
    }
    if (changesInterrupts(address)) stale_ |= chipOf(address);
    updateLines(cycle);
}

}  // namespace resonote
