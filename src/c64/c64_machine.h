// C64Machine: the chips around the processor that an RSID tune programs,
// the two CIAs and the VIC-II's raster, decoded at their addresses, with
// the interrupt lines they drive.
//
// The processor's machine mode sends its accesses of $D000-$D3FF (VIC, 64
// registers repeated), $DC00-$DCFF (CIA 1) and $DD00-$DDFF (CIA 2) here,
// with the cycle of the access, while the I/O area is mapped in; every
// other address stays with C64Memory. CIA 1 and the VIC drive the IRQ line
// (a level), CIA 2 the NMI line (the processor takes its rising edge).
// After every access the machine gives the processor the lines as they
// stand and stops its run at the next cycle at which a line may rise, so
// that the processor never has to ask between accesses; updateLines() does
// the same before a run.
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
#include "c64/cpu6510.h"
#include "c64/machine_devices.h"
#include "c64/vic_raster.h"

namespace resonote {

class C64Machine final : public MachineDevices {
public:
    // CIA 1 timer A as the KERNAL programs it for its 60 Hz interrupt.
    static constexpr std::uint16_t kPalKernalTimer = 0x4025;
    static constexpr std::uint16_t kNtscKernalTimer = 0x4295;
    static constexpr unsigned kRsidRasterLine = 0x137;

    C64Machine(C64Memory& memory, Cpu6510& cpu) : memory_(memory), cpu_(cpu) {}
    C64Machine(const C64Machine&) = delete;
    C64Machine& operator=(const C64Machine&) = delete;

    // Resets the chips for the video standard and prepares memory as
    // described above (the cycle count starts at 0); the tune's data is
    // placed afterwards.
    void setUpRsidEnvironment(bool ntsc);

    // Machine-mode accesses of the chips' pages.
    std::uint8_t read(std::uint16_t address, std::uint64_t cycle) override;
    void write(std::uint16_t address, std::uint8_t value, std::uint64_t cycle) override;

    // Gives the processor the interrupt lines at the cycle and stops its run
    // where the next one may rise.
    void updateLines(std::uint64_t cycle) {
        // Before the next event and with no chip changed but by time, the
        // lines stand as at the last update and the events lie where it found
        // them (a lazy chip brought forward in steps ends as when brought at
        // once): the full update would change nothing. Most reads (raster
        // polls, timer reads) and the session's checks between runs end here.
        if (stale_ == 0 && cycle < nextEventCycle()) {
            cpu_.stopAt(nextEventCycle());
            return;
        }
        updateChips(cycle);
    }
    // No interrupt line can rise before this cycle unless a chip register is
    // accessed first; Cia6526::kNever when none can. (As of the last update.)
    std::uint64_t nextEventCycle() const { return irqRise_ < nmiRise_ ? irqRise_ : nmiRise_; }

    // Reads and writes of the chips so far (the idle-loop check's witness).
    std::uint64_t chipAccesses() const { return chipAccesses_; }

    // Direct access to a chip; the next update then looks at it afresh.
    Cia6526& cia1() {
        stale_ |= kCia1Chip;
        return cia1_;
    }
    Cia6526& cia2() {
        stale_ |= kCia2Chip;
        return cia2_;
    }
    VicRaster& vic() {
        stale_ |= kVicChip;
        return vic_;
    }

private:
    // updateLines() where a chip changed or an event came.
    void updateChips(std::uint64_t cycle);

    C64Memory& memory_;
    Cpu6510& cpu_;
    Cia6526 cia1_;
    Cia6526 cia2_;
    VicRaster vic_;
    std::uint64_t chipAccesses_ = 0;
    // Where the IRQ and NMI lines would rise by themselves, as of the last update.
    std::uint64_t irqRise_ = Cia6526::kNever;
    std::uint64_t nmiRise_ = Cia6526::kNever;
    // Each chip's line and the cycle at which it may rise next, as of the
    // last update that looked at the chip.
    struct ChipLine {
        bool asserted = false;
        std::uint64_t rise = Cia6526::kNever;
    };
    ChipLine cia1Line_;
    ChipLine vicLine_;
    ChipLine cia2Line_;
    // The chips whose state changed otherwise than by time since their last
    // update (a write, a read of an interrupt control register, direct
    // access): their lines may have fallen or their next events moved.
    static constexpr std::uint8_t kCia1Chip = 1;
    static constexpr std::uint8_t kVicChip = 2;
    static constexpr std::uint8_t kCia2Chip = 4;
    std::uint8_t stale_ = kCia1Chip | kVicChip | kCia2Chip;
    // The chip of a register address.
    static std::uint8_t chipOf(std::uint16_t address) {
        return (address >> 8) == 0xDC ? kCia1Chip : (address >> 8) == 0xDD ? kCia2Chip : kVicChip;
    }
};

}  // namespace resonote
