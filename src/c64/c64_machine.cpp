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
}

std::uint64_t C64Machine::nextEventCycle() const { return std::min(irqRise_, nmiRise_); }

void C64Machine::updateLines(std::uint64_t cycle) {
    // The chips are brought to the cycle, so that their next events count
    // from it. A line that rose by itself since the last update rose at the
    // cycle predicted then, since no access came between; if this access
    // dropped it again (a read of the interrupt control register), the
    // processor still saw it asserted for those cycles.
    const bool cia = cia1_.interruptAsserted(cycle);
    const bool vic = vic_.interruptAsserted(cycle);
    const bool nmi = cia2_.interruptAsserted(cycle);
    if (!cpu_.irqLine() && irqRise_ < cycle) cpu_.setIrqLine(true, irqRise_);
    cpu_.setIrqLine(cia || vic, cycle);
    if (!cpu_.nmiLine() && nmiRise_ < cycle) cpu_.setNmiLine(true, nmiRise_);
    cpu_.setNmiLine(nmi, cycle);
    irqRise_ = std::min(cia1_.nextInterruptCycle(), vic_.nextInterruptCycle());
    nmiRise_ = cia2_.nextInterruptCycle();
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
    updateLines(cycle);
}

}  // namespace resonote
