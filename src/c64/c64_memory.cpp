// C64Memory: bank decoding, the I/O area and the reset state of the C64.
#include "c64/c64_memory.h"

#include <algorithm>
#include <new>

namespace resonote {

namespace {

constexpr std::uint8_t kRtsOpcode = 0x60;
constexpr std::uint8_t kRtiOpcode = 0x40;

// SID register numbers inside each 32-byte block of $D400-$D7FF.
constexpr unsigned kOscillator3 = 0x1B;          // voice 3 waveform output
constexpr unsigned kEnvelope3 = 0x1C;            // voice 3 envelope output
constexpr unsigned kFirstSampleRegister = 0x1D;  // PlaySID extension $D41D-$D41F

bool isSid(std::uint16_t address) { return address >= 0xD400 && address <= 0xD7FF; }

// Where the C64's I/O decoding leaves room for another SID.
bool validExtraSidBase(std::uint16_t base) {
    return (base & 0x1F) == 0 && ((base >= 0xD420 && base <= 0xD7E0) || (base >= 0xDE00 && base <= 0xDFE0));
}

// Raster line ($D011 bit 7, $D012) and CIA 1 timer A ($DC04/$DC05): tunes
// poll these for timing or randomness; without a VIC or CIA they answer
// from a generator.
bool isRandomRegister(std::uint16_t address) {
    return address == 0xD011 || address == 0xD012 || address == 0xDC04 || address == 0xDC05;
}

}  // namespace

C64Memory::C64Memory() {
    ioStorage_.reset(new (std::nothrow) std::uint8_t[kImageSize]);
    if (!ioStorage_) return;
    bus_.reset(new (std::nothrow) Bus(*this, ioStorage_.get()));
    if (!bus_) {
        ioStorage_.reset();
        return;
    }
    io_ = ioStorage_.get();
    clearMemory();
    updateBanking();
}

std::uint8_t C64Memory::portValueFor(std::uint16_t address) {
    if (address < 0xA000) return 7;
    if (address < 0xD000) return 6;
    if (address < 0xE000) return 4;
    return 5;
}

void C64Memory::updateBanking() {
    // Every routine call sets the port again, usually to the same value.
    Bus& bus = *bus_;
    std::uint8_t* const ramImage = bus.ram();
    const std::uint8_t port = ramImage[1];
    if (port == bankedPort_) return;
    bankedPort_ = port;

    basicVisible_ = (port & 3) == 3;
    ioVisible_ = (port & 7) > 4;
    kernalVisible_ = (port & 2) != 0;

    auto& readMap = bus.readMap_;
    auto& romMap = bus.romMap_;
    auto& writeMap = bus.writeMap_;
    for (unsigned page = 0; page < 16; ++page) {
        readMap[page] = ramImage;
        romMap[page] = false;
    }
    readMap[0xA] = readMap[0xB] = basicVisible_ ? io_ : ramImage;
    readMap[0xE] = readMap[0xF] = kernalVisible_ ? io_ : ramImage;
    readMap[0xD] = ioVisible_ ? nullptr : ramImage;
    romMap[0xA] = romMap[0xB] = basicVisible_;
    romMap[0xD] = ioVisible_;
    romMap[0xE] = romMap[0xF] = kernalVisible_;
    for (unsigned page = 0; page < 16; ++page) codeMap_[page] = romMap[page] ? io_ : ramImage;

    writeMap[0x00] = WriteTarget::Other;
    for (unsigned page = 0xD0; page <= 0xDF; ++page) {
        const bool sid = page >= 0xD4 && page <= 0xD7;
        writeMap[page] = !ioVisible_ ? WriteTarget::Ram : sid ? WriteTarget::Sid : WriteTarget::Other;
    }
    // A page with an extra SID decodes every write (writeTrapped).
    if (ioVisible_)
        for (int i = 0; i < extraSidCount_; ++i)
            writeMap[extraSidBases_[static_cast<std::size_t>(i)] >> 8] = WriteTarget::Other;
}

void C64Memory::setExtraSids(std::span<const std::uint16_t> bases) {
    extraSidCount_ = 0;
    for (const std::uint16_t base : bases)
        if (extraSidCount_ < kMaxExtraSids && validExtraSidBase(base) && extraSidAt(base) < 0)
            extraSidBases_[static_cast<std::size_t>(extraSidCount_++)] = base;
    for (SidWriteFlags& flags : extraWriteFlags_) flags = SidWriteFlags{};
    bankedPort_ = 0x100;  // the write map changes with the SIDs
    updateBanking();
}

std::uint8_t C64Memory::readIoArea(std::uint16_t address) {
    if (isSid(address) || (extraSidCount_ != 0 && extraSidAt(address) >= 0)) {
        const unsigned reg = address & 0x1F;
        if (reg >= kFirstSampleRegister) return io_[address];
        if (reg == kOscillator3 || reg == kEnvelope3) return 0;
        return bus_->lastSidWrite_;
    }
    if (isRandomRegister(address)) {
        randomState_ = randomState_ * 13u + 1u;
        return static_cast<std::uint8_t>(randomState_ >> 3);
    }
    return io_[address];
}

void C64Memory::writeTrapped(std::uint16_t address, std::uint8_t value) {
    // The SID pages come here only when they hold an extra SID.
    if (address >= 0xD000 && address <= 0xDFFF && ioVisible_) {
        if (const int sid = extraSidAt(address); sid >= 0) {
            bus_->lastSidWrite_ = value;
            io_[address] = value;
            const unsigned reg = address & 0x1F;
            if (reg < SidWriteFlags::kRegisterCount) extraWriteFlags_[static_cast<std::size_t>(sid)].record(reg, value);
            return;
        }
        if (isSid(address)) {
            bus_->writeSid(address, value);
            return;
        }
        io_[address] = value;
        return;
    }
    bus_->ram_[address] = value;
    if (address == 1) updateBanking();
}

void C64Memory::clearMemory() {
    bus_->ram_.fill(0);
    std::fill_n(io_, kImageSize, std::uint8_t{0});
    bus_->lastSidWrite_ = 0;
    std::fill_n(io_ + 0xA000, 0x2000, kRtsOpcode);
    std::fill_n(io_ + 0xE000, 0x2000, kRtiOpcode);
}

void C64Memory::resetMemory(int clockStandard) {
    randomState_ += randomSeed_;
    std::uint8_t* const ramImage = ram();

    ramImage[0] = 0x2F;  // data direction of the processor port
    ramImage[1] = 0x07;  // BASIC, I/O and KERNAL mapped in
    updateBanking();

    // $02A6 is the KERNAL's PAL flag; timer A is what the KERNAL programs for
    // its 60 Hz interrupt on each system (17045 NTSC, 16421 PAL cycles).
    const bool ntsc = clockStandard == 2;
    ramImage[0x02A6] = ntsc ? 0 : 1;
    io_[0xDC04] = ntsc ? 0x95 : 0x25;
    io_[0xDC05] = ntsc ? 0x42 : 0x40;

    io_[0xD019] = 0xFF;  // VIC interrupt register: every source latched

    // KERNAL RAM vectors (IRQ, BRK, NMI) and the hardware vectors under the
    // KERNAL ROM, as the C64 leaves them after start-up.
    const auto setWord = [ramImage](unsigned address, std::uint16_t word) {
        ramImage[address] = static_cast<std::uint8_t>(word);
        ramImage[address + 1] = static_cast<std::uint8_t>(word >> 8);
    };
    setWord(0x0314, 0xEA31);
    setWord(0x0316, 0xFE66);
    setWord(0x0318, 0xFE47);
    setWord(0xFFFA, 0xFE43);
    setWord(0xFFFC, 0xFCE2);
    setWord(0xFFFE, 0xFF48);

    std::fill_n(io_ + 0xD400, 0x1D, std::uint8_t{0});
    bus_->lastSidWrite_ = 15;
    io_[0xD418] = 15;  // master volume
}

C64Memory::Bus::Layout C64Memory::Bus::layout() const {
    const auto* base = reinterpret_cast<const std::uint8_t*>(ram_.data());
    auto offset = [base](const void* member) {
        return static_cast<std::int32_t>(static_cast<const std::uint8_t*>(member) - base);
    };
    static_assert(sizeof(WriteTarget) == 1);
    Layout layout{};
    layout.readMap = offset(readMap_.data());
    layout.writeMap = offset(writeMap_.data());
    layout.sidRegisters = offset(&sid_);
    layout.lastSidWrite = offset(&lastSidWrite_);
    layout.sidWriteCount = offset(&sidWriteCount_);
    layout.setWritten = offset(writeFlags_.setWritten.data());
    layout.clearWritten = offset(writeFlags_.clearWritten.data());
    layout.ramTarget = static_cast<std::uint8_t>(WriteTarget::Ram);
    layout.sidTarget = static_cast<std::uint8_t>(WriteTarget::Sid);
    return layout;
}

}  // namespace resonote
