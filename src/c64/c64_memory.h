// C64Memory: the 64 KiB address space that a tune's code sees.
//
// Two images of 65536 bytes each, indexed by address: the RAM, and an I/O
// image that holds the $D000-$DFFF registers (SID, CIA 1 timer A latch, VIC
// interrupt register) and stands in for the BASIC ($A000-$BFFF) and KERNAL
// ($E000-$FFFF) ROMs. No ROM code exists: clearMemory() fills those areas of
// the I/O image with RTS and RTI opcodes, and the processor treats a call or
// jump into a mapped ROM area as a return.
//
// Bank switching follows the processor port at address 1, as on the C64
// (LORAM = bit 0, HIRAM = bit 1, CHAREN = bit 2; the character ROM is not
// modelled, so with I/O switched out $D000-$DFFF is RAM). The three banking
// flags and the page maps derived from them are recomputed only when byte 1
// is written (updateBanking()), never per access.
//
// The SID ($D400-$D7FF, 32 mirrors of a 32-byte block) is folded: writes to
// registers 0-28 of any mirror land on $D400-$D41C and are recorded in the
// SidWriteFlags; the PlaySID sample registers 29-31 keep every mirror apart.
// Reads of the write-only registers return the last byte written to the SID,
// as the chip's data bus does.
//
// A second and third SID (setExtraSids: $D420-$D7E0 or $DE00-$DFE0, on $20
// steps) keep their 32-byte blocks apart at their own addresses, each with
// its own write flags; every other SID address still folds onto $D400. The
// pages holding an extra SID take the slow write path, so a tune for one SID
// keeps the inline path it has without them. Raster ($D011/$D012) and CIA 1
// timer A ($DC04/$DC05) reads come from a small pseudo-random generator.
//
// readByte() and writeByte() are the processor's data paths; they are
// inline so that the common case (RAM or a ROM stand-in) is one page lookup.
// They live in the Bus, one block that holds the RAM image together with
// the page maps and the first SID's write state, so that the interpreter
// reaches all of them from the one base pointer it keeps for the RAM.
//
// Machine mode (the processor's runMachine) adds two paths: machineRead()
// and machineWrite() send the VIC-II and CIA pages to the engine's
// MachineDevices (everything else as readByte/writeByte), and codeByte()
// fetches instructions through the banking, so that code in the ROM areas of
// the I/O image runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "c64/machine_devices.h"
#include "c64/voice_state.h"

namespace resonote {

class C64Memory {
public:
    static constexpr std::uint32_t kImageSize = 0x10000;
    // The RAM image is followed by copies of its bytes $0000 and $0001: an
    // instruction at $FFFE or $FFFF finds the operand bytes that wrap to
    // $0000 there without masking each fetch address. They are refreshed
    // (mirrorWrapBytes) whenever the processor is about to run code there.
    static constexpr std::uint32_t kWrapBytes = 2;

    // Obtains both images; ok() tells whether that succeeded. The images start
    // as clearMemory() leaves them, with the banking flags of a zero port.
    C64Memory();
    C64Memory(const C64Memory&) = delete;
    C64Memory& operator=(const C64Memory&) = delete;

    bool ok() const { return bus_ != nullptr && io_ != nullptr; }

    // Direct access for the engine, the loader and the conversion core.
    // Every mutable access counts as a change of the RAM from outside the
    // processor (ramGeneration); the processor itself reaches the RAM
    // through the Bus.
    std::uint8_t* ram();
    const std::uint8_t* ram() const;
    std::uint8_t* ioImage() { return io_; }
    const std::uint8_t* ioImage() const { return io_; }
    SidWriteFlags& writeFlags();
    const SidWriteFlags& writeFlags() const;

    // Counts up with every mutable ram() access and every writeByte() from
    // outside the routine-call paths; code translated from RAM bytes
    // (RoutineTranslator) checks them again when it changed.
    std::uint32_t ramGeneration() const { return ramGeneration_; }
    void noteRamChanged() { ++ramGeneration_; }

    static constexpr int kMaxExtraSids = 2;
    // Places the extra SIDs at these block addresses (at most kMaxExtraSids,
    // each a multiple of $20 in $D420-$D7E0 or $DE00-$DFE0; others are
    // ignored); an empty list leaves the single SID at $D400.
    void setExtraSids(std::span<const std::uint16_t> bases);
    int extraSidCount() const { return extraSidCount_; }
    std::uint16_t extraSidBase(int index) const { return extraSidBases_[static_cast<std::size_t>(index)]; }
    SidWriteFlags& extraWriteFlags(int index) { return extraWriteFlags_[static_cast<std::size_t>(index)]; }
    const SidWriteFlags& extraWriteFlags(int index) const { return extraWriteFlags_[static_cast<std::size_t>(index)]; }

    // $0000-$9FFF reads RAM in every banking state (there is no cartridge,
    // and the character ROM is not modelled): a compare instead of a
    // dependent load of the page map, for most of a player's data reads.
    static constexpr bool readsRamAlways(std::uint16_t address) { return address < 0xA000; }

    class Bus;
    // The processor's data paths, for an interpreter that keeps a pointer
    // to them (the address of the RAM image's block).
    Bus& bus() { return *bus_; }

    void mirrorWrapBytes();

    // The processor's data accesses (absolute, indexed and indirect targets).
    std::uint8_t readByte(std::uint16_t address);
    void writeByte(std::uint16_t address, std::uint8_t value);

    // --- machine mode ---------------------------------------------------------

    // The devices behind $D000-$D3FF, $DC00-$DCFF and $DD00-$DDFF in machine
    // mode; null (the default) leaves those pages to readByte/writeByte.
    void setMachineDevices(MachineDevices* devices) { devices_ = devices; }
    MachineDevices* machineDevices() const { return devices_; }

    // True when a machine-mode access of the address goes to the devices.
    bool isDeviceAddress(std::uint16_t address) const {
        const unsigned page = address >> 8;
        return devices_ != nullptr && ioVisible_ && (page - 0xD0u < 4u || page == 0xDC || page == 0xDD);
    }
    std::uint8_t machineRead(std::uint16_t address, std::uint64_t cycle) {
        if (isDeviceAddress(address)) [[unlikely]]
            return devices_->read(address, cycle);
        return readByte(address);
    }
    void machineWrite(std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
        if (isDeviceAddress(address)) [[unlikely]] {
            devices_->write(address, value, cycle);
            return;
        }
        writeByte(address, value);
    }
    // An instruction byte as the banking shows it: RAM, or the ROM areas and
    // the I/O area of the I/O image where they are mapped in.
    std::uint8_t codeByte(std::uint16_t address) const { return codeMap_[address >> 12][address]; }

    // True when the address lies in a ROM or I/O area that the banking maps
    // in: a JSR or JMP there is taken as a return.
    bool romMapped(std::uint16_t address) const;

    // The processor-port value for calling a routine at the address: RAM at
    // the routine itself and as much else mapped in as that allows.
    static std::uint8_t portValueFor(std::uint16_t address);

    // Both images zero, lastSidWrite 0, RTS opcodes in the BASIC area and RTI
    // opcodes in the KERNAL area of the I/O image.
    void clearMemory();
    // The C64's state after its KERNAL has started: port, PAL/NTSC flag and
    // CIA 1 timer A for the clock standard (2 = NTSC, anything else PAL),
    // interrupt vectors, SID registers 0 and volume 15. Adds the random seed
    // to the pseudo-random state first.
    void resetMemory(int clockStandard);

    // Recomputes the banking flags from RAM byte 1. Called by every path that
    // writes byte 1: writeByte, the processor's zero-page writes and routine
    // calls, resetMemory.
    void updateBanking();

    bool basicVisible() const { return basicVisible_; }
    bool ioVisible() const { return ioVisible_; }
    bool kernalVisible() const { return kernalVisible_; }

    std::uint8_t lastSidWrite() const;
    // Writes that fold onto the first SID so far (any register, any mirror
    // in $D400-$D7FF outside an extra SID's block); it only counts up, so
    // callers compare two readings.
    std::uint32_t sidWriteCount() const;
    // The engine's seed, added to the generator at every resetMemory.
    void setRandomSeed(std::uint8_t seed) { randomSeed_ = seed; }
    std::uint32_t randomState() const { return randomState_; }
    void setRandomState(std::uint32_t state) { randomState_ = state; }

private:
    enum class WriteTarget : std::uint8_t {
        Ram,    // a plain RAM store
        Sid,    // $D400-$D7FF with I/O mapped in
        Other,  // the processor port's page 0 and the rest of the I/O area
    };

    std::uint8_t readIoArea(std::uint16_t address);
    void writeTrapped(std::uint16_t address, std::uint8_t value);
    // The extra SID whose register block holds the address, or -1.
    int extraSidAt(std::uint16_t address) const {
        for (int i = 0; i < extraSidCount_; ++i)
            if ((address & 0xFFE0u) == extraSidBases_[static_cast<std::size_t>(i)]) return i;
        return -1;
    }

    // The RAM image and the I/O image are two separate blocks, so that a
    // sanitizer build would catch any access that ran off one image into the
    // other.
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<std::uint8_t[]> ioStorage_;
    std::uint8_t* io_ = nullptr;

    // Image that answers instruction fetches in machine mode, per 4 KiB page.
    std::array<const std::uint8_t*, 16> codeMap_{};
    // The port value the maps were built for; 0x100 forces a rebuild.
    unsigned bankedPort_ = 0x100;

    bool basicVisible_ = false;
    bool ioVisible_ = false;
    bool kernalVisible_ = false;

    MachineDevices* devices_ = nullptr;
    std::uint32_t ramGeneration_ = 0;
    std::uint8_t randomSeed_ = 0;
    std::uint32_t randomState_ = 0;
    int extraSidCount_ = 0;
    std::array<std::uint16_t, kMaxExtraSids> extraSidBases_{};
    std::array<SidWriteFlags, kMaxExtraSids> extraWriteFlags_{};
};

// The RAM image with everything the data paths of a routine call decode
// with, at fixed offsets after it in one block: the address of the RAM
// image is the address of the whole, so the interpreter needs one base
// register for the RAM and the page maps. A sanitizer no longer sees an
// access that ran past the wrap bytes (it would land in the tables); none
// can, since data addresses are 16 bits and a fetch reaches $10001 at most.
class C64Memory::Bus {
public:
    explicit Bus(C64Memory& owner, std::uint8_t* io) : owner_(owner), io_(io), sid_(io + 0xD400) {}
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    std::uint8_t* ram() { return ram_.data(); }

    std::uint8_t readByte(std::uint16_t address) {
        if (readsRamAlways(address)) return ram_[address];
        const std::uint8_t* image = readMap_[address >> 12];
        if (image != nullptr) [[likely]]
            return image[address];
        return owner_.readIoArea(address);
    }

    void writeByte(std::uint16_t address, std::uint8_t value) {
        // Most stores of a play routine go to RAM: that case is tested first.
        const WriteTarget target = writeMap_[address >> 8];
        if (target == WriteTarget::Ram) [[likely]] {
            ram_[address] = value;
        } else if (target == WriteTarget::Sid) {
            // The most frequent I/O access of a play routine, kept inline.
            writeSid(address, value);
        } else {
            owner_.writeTrapped(address, value);
        }
    }

    // The ROM and I/O areas all lie at $A000 and above: the compare spares
    // the table load for the calls and jumps below.
    bool romMapped(std::uint16_t address) const { return address >= 0xA000 && romMap_[address >> 12]; }

    void mirrorWrapBytes() {
        ram_[kImageSize] = ram_[0];
        ram_[kImageSize + 1] = ram_[1];
    }

    void updateBanking() { owner_.updateBanking(); }

    // Where the data paths keep their state, as byte offsets from the RAM
    // image, for code generated to run them inline (RoutineTranslator).
    struct Layout {
        std::int32_t readMap;        // const std::uint8_t*[16]
        std::int32_t writeMap;       // std::uint8_t[256], one WriteTarget per page
        std::int32_t sidRegisters;   // std::uint8_t*: the first SID's registers
        std::int32_t lastSidWrite;   // std::uint8_t
        std::int32_t sidWriteCount;  // std::uint32_t
        std::int32_t setWritten;     // std::uint8_t[SidWriteFlags::kRegisterCount]
        std::int32_t clearWritten;   // the same
        std::uint8_t ramTarget;      // the writeMap values of a RAM page and a SID page
        std::uint8_t sidTarget;
    };
    Layout layout() const;

private:
    friend class C64Memory;

    // Left unfilled here: the owner's constructor clears it right away
    // (clearMemory), and a second fill of 64 KiB would only cost time.
    std::array<std::uint8_t, kImageSize + kWrapBytes> ram_;

    // Registers 0-28 fold onto the first block and record their write
    // flags; the sample registers 29-31 keep every mirror apart.
    void writeSid(std::uint16_t address, std::uint8_t value) {
        lastSidWrite_ = value;
        ++sidWriteCount_;
        const unsigned reg = address & 0x1F;
        if (reg < SidWriteFlags::kRegisterCount) [[likely]] {
            sid_[reg] = value;
            writeFlags_.record(reg, value);
        } else {
            io_[address] = value;
        }
    }

    C64Memory& owner_;
    std::uint8_t* const io_;
    std::uint8_t* const sid_;  // io_ + $D400, the registers of the first SID

    // Image that answers reads in each 4 KiB page; null for $D000-$DFFF while
    // the I/O area is mapped in (its reads need decoding).
    std::array<const std::uint8_t*, 16> readMap_{};
    // What a write does in each 256-byte page. Page 0 always goes the slow
    // way, for the processor port at address 1 (zero-page instructions
    // store there directly and never come here).
    std::array<WriteTarget, 256> writeMap_{};
    // The 4 KiB pages in which a JSR or JMP finds a mapped ROM or I/O area.
    std::array<bool, 16> romMap_{};

    std::uint32_t sidWriteCount_ = 0;
    std::uint8_t lastSidWrite_ = 0;
    SidWriteFlags writeFlags_;
};

inline std::uint8_t* C64Memory::ram() {
    ++ramGeneration_;
    return bus_->ram_.data();
}
inline const std::uint8_t* C64Memory::ram() const { return bus_->ram_.data(); }
inline SidWriteFlags& C64Memory::writeFlags() { return bus_->writeFlags_; }
inline const SidWriteFlags& C64Memory::writeFlags() const { return bus_->writeFlags_; }
inline void C64Memory::mirrorWrapBytes() { bus_->mirrorWrapBytes(); }
inline std::uint8_t C64Memory::readByte(std::uint16_t address) { return bus_->readByte(address); }
inline void C64Memory::writeByte(std::uint16_t address, std::uint8_t value) {
    ++ramGeneration_;
    bus_->writeByte(address, value);
}
inline bool C64Memory::romMapped(std::uint16_t address) const { return bus_->romMapped(address); }
inline std::uint8_t C64Memory::lastSidWrite() const { return bus_->lastSidWrite_; }
inline std::uint32_t C64Memory::sidWriteCount() const { return bus_->sidWriteCount_; }

}  // namespace resonote
