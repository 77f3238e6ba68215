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

    cia1_.reset();
    cia2_.reset();
    vic_.reset(ntsc);
    cia1_.setTimerA(ntsc ? kNtscKernalTimer : kPalKernalTimer, true, 0);
    cia1_.enableSources(Cia6526::kTimerAFlag);
    vic_.setCompareLine(kRsidRasterLine);
}

std::uint64_t C64Machine::nextEventCycle() const {
    return std::min({cia1_.nextInterruptCycle(), cia2_.nextInterruptCycle(), vic_.nextInterruptCycle()});
}

std::uint8_t C64Machine::readChip(std::uint16_t address, std::uint64_t cycle) {
    switch (address >> 8) {
    case 0xDC: return cia1_.read(address & 0x0F, cycle);
    case 0xDD: return cia2_.read(address & 0x0F, cycle);
    default: return vic_.read(address & 0x3F, cycle);
    }
}

void C64Machine::writeChip(std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
    switch (address >> 8) {
    case 0xDC: cia1_.write(address & 0x0F, value, cycle); return;
    case 0xDD: cia2_.write(address & 0x0F, value, cycle); return;
    default: vic_.write(address & 0x3F, value, cycle); return;
    }
}

}  // namespace resonote
