// C64Machine: the chips around the processor that an RSID tune programs,
// the two CIAs and the VIC-II's raster, decoded at their addresses, with
// the interrupt lines they drive.
//
// The processor's machine mode sends its accesses of $D000-$D3FF (VIC, 64
// registers repeated), $DC00-$DCFF (CIA 1) and $DD00-$DDFF (CIA 2) here,
// with the cycle of the access, while the I/O area is mapped in; every
// other address stays with C64Memory. CIA 1 and the VIC drive the IRQ line
// (a level), CIA 2 the NMI line (the processor takes its rising edge).
//
// setUpRsidEnvironment() gives the state in which a C64 starts an RSID
// tune: the KERNAL has run, CIA 1 timer A runs at its 60 Hz value with its
// interrupt enabled, the other timers are stopped at $FFFF, the raster
// compare holds line $137 with the raster interrupt disabled, the processor
// port is $37 and the KERNAL stand-in (our own entry routines) is mapped
// in with its RAM vectors set.
#pragma once

#include <cstdint>

#include "c64/c64_memory.h"
#include "c64/cia6526.h"
#include "c64/vic_raster.h"

namespace resonote {

class C64Machine {
public:
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};
    // CIA 1 timer A as the KERNAL programs it for its 60 Hz interrupt.
    static constexpr std::uint16_t kPalKernalTimer = 0x4025;
    static constexpr std::uint16_t kNtscKernalTimer = 0x4295;
    static constexpr unsigned kRsidRasterLine = 0x137;

    explicit C64Machine(C64Memory& memory) : memory_(memory) {}
    C64Machine(const C64Machine&) = delete;
    C64Machine& operator=(const C64Machine&) = delete;

    // Resets the chips for the video standard and prepares memory as
    // described above; the tune's data is placed afterwards.
    void setUpRsidEnvironment(bool ntsc);

    // True for the addresses the chips answer while I/O is mapped in.
    static bool isChipAddress(std::uint16_t address) {
        const unsigned page = address >> 8;
        return page <= 0xD3 ? page >= 0xD0 : page == 0xDC || page == 0xDD;
    }

    // Data accesses of the processor in machine mode (any address).
    std::uint8_t read(std::uint16_t address, std::uint64_t cycle) {
        if (memory_.ioVisible() && isChipAddress(address)) [[unlikely]]
            return readChip(address, cycle);
        return memory_.readByte(address);
    }
    void write(std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
        if (memory_.ioVisible() && isChipAddress(address)) [[unlikely]] {
            writeChip(address, value, cycle);
            return;
        }
        memory_.writeByte(address, value);
    }

    bool irqAsserted(std::uint64_t cycle) { return cia1_.interruptAsserted(cycle) || vic_.interruptAsserted(cycle); }
    bool nmiAsserted(std::uint64_t cycle) { return cia2_.interruptAsserted(cycle); }
    // No interrupt line can rise before this cycle unless a chip register is
    // written or read first.
    std::uint64_t nextEventCycle() const;

    Cia6526& cia1() { return cia1_; }
    Cia6526& cia2() { return cia2_; }
    VicRaster& vic() { return vic_; }
    C64Memory& memory() { return memory_; }

private:
    std::uint8_t readChip(std::uint16_t address, std::uint64_t cycle);
    void writeChip(std::uint16_t address, std::uint8_t value, std::uint64_t cycle);

    C64Memory& memory_;
    Cia6526 cia1_;
    Cia6526 cia2_;
    VicRaster vic_;
};

}  // namespace resonote
