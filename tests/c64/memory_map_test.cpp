// C64Memory: bank switching through the processor port, the I/O area, SID
// register folding with its write flags, and the reset state.
#include <gtest/gtest.h>

#include <cstdint>

#include "c64/c64_memory.h"

using namespace resonote;

namespace {

// Starts each test from the same machine: cleared memory, generator state 0 and a reset for clock
// 1, which leaves the port at 7 with BASIC, I/O and KERNAL all switched in. Tests that don't call
// setPort rely on that port value.
class MemoryMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test touches memory
        // that is not ok.
        ASSERT_TRUE(memory.ok());
        memory.clearMemory();
        memory.setRandomState(0);
        memory.resetMemory(1);
    }
    // Goes through writeByte rather than ram(), since it is the write to address 1 that has to
    // switch the banks.
    void setPort(std::uint8_t port) { memory.writeByte(0x0001, port); }

    C64Memory memory;
};

// Which image answers a read in each banked area, for every port value.
// LORAM = bit 0, HIRAM = bit 1, CHAREN = bit 2.
struct BankingCase {
    // Only the low three bits differ between the cases; the upper bits stay at $30.
    std::uint8_t port;
    bool basic, io, kernal;
};

TEST_F(MemoryMapTest, bankingFlagsFollowThePortBits) {
    // BASIC needs LORAM and HIRAM together, the KERNAL needs HIRAM alone, and I/O needs CHAREN
    // plus at least one of the other two. So $31 shows no ROM at all, and $33 has both ROMs but
    // RAM at $D000.
    const BankingCase cases[] = {
        {0x30, false, false, false}, {0x31, false, false, false}, {0x32, false, false, true}, {0x33, true, false, true},
        {0x34, false, false, false}, {0x35, false, true, false},  {0x36, false, true, true},  {0x37, true, true, true},
    };
    for (const BankingCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "port $" << std::hex << int(c.port));
        // Each image gets a value of its own, so the byte read back tells which one answered.
        memory.ram()[0xA123] = 0x11;
        memory.ram()[0xD020] = 0x22;
        memory.ioImage()[0xD020] = 0x33;
        memory.ram()[0xE456] = 0x44;
        setPort(c.port);
        EXPECT_EQ(memory.basicVisible(), c.basic);
        EXPECT_EQ(memory.ioVisible(), c.io);
        EXPECT_EQ(memory.kernalVisible(), c.kernal);
        // $60 and $40 are the fill bytes of the BASIC and KERNAL areas, the opcodes of RTS and
        // RTI.
        EXPECT_EQ(memory.readByte(0xA123), c.basic ? 0x60 : 0x11);
        EXPECT_EQ(memory.readByte(0xD020), c.io ? 0x33 : 0x22);
        EXPECT_EQ(memory.readByte(0xE456), c.kernal ? 0x40 : 0x44);
        EXPECT_EQ(memory.romMapped(0xA000), c.basic);
        EXPECT_EQ(memory.romMapped(0xBFFF), c.basic);
        EXPECT_EQ(memory.romMapped(0xD000), c.io);
        EXPECT_EQ(memory.romMapped(0xDFFF), c.io);
        EXPECT_EQ(memory.romMapped(0xE000), c.kernal);
        EXPECT_EQ(memory.romMapped(0xFFFF), c.kernal);
        // The addresses just outside the switched areas stay RAM for every port value.
        EXPECT_FALSE(memory.romMapped(0x9FFF));
        EXPECT_FALSE(memory.romMapped(0xC000));
        EXPECT_FALSE(memory.romMapped(0xCFFF));
    }
}

TEST_F(MemoryMapTest, writesUnderRomGoToRamAndReadsStillSeeTheRom) {
    setPort(0x37);
    memory.writeByte(0xA000, 0x12);
    memory.writeByte(0xE000, 0x34);
    EXPECT_EQ(memory.ram()[0xA000], 0x12);
    EXPECT_EQ(memory.ram()[0xE000], 0x34);
    EXPECT_EQ(memory.readByte(0xA000), 0x60);
    EXPECT_EQ(memory.readByte(0xE000), 0x40);
    // $36 drops LORAM only: BASIC gives way to the $12 stored underneath, while HIRAM still holds
    // the KERNAL in place.
    setPort(0x36);
    EXPECT_EQ(memory.readByte(0xA000), 0x12);
    EXPECT_EQ(memory.readByte(0xE000), 0x40);
}

TEST_F(MemoryMapTest, ioAreaSwitchedOutIsRamForReadsAndWrites) {
    setPort(0x33);
    memory.writeByte(0xD404, 0x41);
    memory.writeByte(0xD012, 0x99);
    EXPECT_EQ(memory.ram()[0xD404], 0x41);
    EXPECT_EQ(memory.ioImage()[0xD404], 0);
    EXPECT_EQ(memory.readByte(0xD012), 0x99);
    // The $D012 read above was answered by RAM, so it must not have moved the generator. Likewise
    // $41 has the gate bit set, yet raises no flag.
    EXPECT_EQ(memory.randomState(), 0u);
    EXPECT_EQ(memory.writeFlags().gateSetWritten(0), 0);
}

TEST_F(MemoryMapTest, otherIoRegistersLiveInTheIoImage) {
    setPort(0x37);
    memory.writeByte(0xD020, 0x0E);
    memory.writeByte(0xDC0D, 0x7F);
    EXPECT_EQ(memory.ioImage()[0xD020], 0x0E);
    EXPECT_EQ(memory.ioImage()[0xDC0D], 0x7F);
    EXPECT_EQ(memory.ram()[0xD020], 0);
    EXPECT_EQ(memory.readByte(0xD020), 0x0E);
    // $FF was put there by the reset, not by a write of this test.
    EXPECT_EQ(memory.readByte(0xD019), 0xFF);
}

TEST_F(MemoryMapTest, writingThePortThroughWriteByteRebanks) {
    memory.ram()[0xE000] = 0x77;
    EXPECT_EQ(memory.readByte(0xE000), 0x40);
    // $35 clears HIRAM, which uncovers the $77 stored under the KERNAL.
    memory.writeByte(0x0001, 0x35);
    EXPECT_EQ(memory.ram()[0x0001], 0x35);
    EXPECT_EQ(memory.readByte(0xE000), 0x77);
}

TEST_F(MemoryMapTest, sidMirrorsFoldOntoTheFirstBlock) {
    setPort(0x37);
    // The registers repeat every $20 bytes: $D424 & $1F = 4, the control register of voice 0,
    // hence $D404. Bit 0 of $41 is the gate, so only the set flag rises.
    memory.writeByte(0xD424, 0x41);
    EXPECT_EQ(memory.ioImage()[0xD404], 0x41);
    EXPECT_EQ(memory.ioImage()[0xD424], 0);
    EXPECT_EQ(memory.writeFlags().gateSetWritten(0), 1);
    EXPECT_EQ(memory.writeFlags().gateClearWritten(0), 0);

    memory.writeByte(0xD7F2, 0x20);  // register $12, voice 2's control, in the last mirror
    EXPECT_EQ(memory.ioImage()[0xD412], 0x20);
    EXPECT_EQ(memory.writeFlags().gateClearWritten(2), 1);
    EXPECT_EQ(memory.writeFlags().gateSetWritten(2), 0);
}

// A second SID at $D420 and a third at $DE00: their blocks stay apart with
// write flags of their own, the first SID keeps every other mirror.
TEST_F(MemoryMapTest, extraSidsKeepTheirBlocksApart) {
    const std::uint16_t bases[] = {0xD420, 0xDE00};
    memory.setExtraSids(bases);
    // Fatal, because the cases below index both extra chips.
    ASSERT_EQ(memory.extraSidCount(), 2);
    struct Case {
        std::uint16_t address;
        std::uint16_t stored;  // where the value lands in the I/O image
        int sid;               // 0 the first SID, 1 and 2 the extra ones
    };
    // $D444 and $D7E4 lie outside the $20 bytes at $D420, so they still fold onto $D404, while
    // $D424 stays where it was written.
    const Case cases[] = {
        {0xD404, 0xD404, 0}, {0xD424, 0xD424, 1}, {0xD444, 0xD404, 0}, {0xD7E4, 0xD404, 0},
        {0xDE04, 0xDE04, 2}, {0xDE0B, 0xDE0B, 2}, {0xD438, 0xD438, 1},
    };
    // Stepping by $22 from $11 gives $33, $55 and so on up to $DD: a different value for each
    // case, with bit 0 set in all of them. The setWritten and gateSetWritten checks depend on that
    // bit.
    std::uint8_t value = 0x11;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "$" << std::hex << c.address);
        // Flags pile up until cleared, so a gate left over from the case before would spoil the
        // zero checks on the other chips.
        memory.writeFlags().clearGateFlags();
        memory.extraWriteFlags(0).clearGateFlags();
        memory.extraWriteFlags(1).clearGateFlags();
        memory.writeByte(c.address, value);
        EXPECT_EQ(memory.ioImage()[c.stored], value);
        EXPECT_EQ(memory.lastSidWrite(), value);
        const unsigned reg = c.address & 0x1F;
        const SidWriteFlags& flags = c.sid == 0 ? memory.writeFlags() : memory.extraWriteFlags(c.sid - 1);
        EXPECT_EQ(flags.setWritten[reg], 1);
        if (reg == 4) {
            EXPECT_EQ(memory.writeFlags().gateSetWritten(0), c.sid == 0 ? 1 : 0);
            EXPECT_EQ(memory.extraWriteFlags(0).gateSetWritten(0), c.sid == 1 ? 1 : 0);
            EXPECT_EQ(memory.extraWriteFlags(1).gateSetWritten(0), c.sid == 2 ? 1 : 0);
        }
        value += 0x22;
    }
    // Reads answer as the first SID's do: the bus value, voice 3's outputs 0.
    memory.writeByte(0xD425, 0x5A);
    // The value went to the second SID and is read from the third: the last written byte is shared
    // by all the chips.
    EXPECT_EQ(memory.readByte(0xDE06), 0x5A);
    EXPECT_EQ(memory.readByte(0xD43B), 0);
    EXPECT_EQ(memory.readByte(0xDE1C), 0);
    // Other I/O addresses of the third SID's page are plain I/O registers.
    memory.writeByte(0xDE40, 0x77);
    EXPECT_EQ(memory.ioImage()[0xDE40], 0x77);
    // With the I/O area switched out the pages are RAM again.
    setPort(0x34);
    memory.writeByte(0xD424, 0x99);
    EXPECT_EQ(memory.ram()[0xD424], 0x99);
}

TEST_F(MemoryMapTest, extraSidsOutsideTheFreeAddressesAreIgnored) {
    // Refused in turn: the first SID's own base, one off the $20 grid, one past $D7FF, one below
    // $DE00, and the repeat of $D500. $D600 would fit, but $D500 and $DFE0 already fill both
    // places.
    const std::uint16_t bases[] = {0xD400, 0xD430, 0xD800, 0xDDE0, 0xD500, 0xD500, 0xDFE0, 0xD600};
    memory.setExtraSids(bases);
    ASSERT_EQ(memory.extraSidCount(), 2);
    EXPECT_EQ(memory.extraSidBase(0), 0xD500);
    EXPECT_EQ(memory.extraSidBase(1), 0xDFE0);
    memory.setExtraSids({});
    EXPECT_EQ(memory.extraSidCount(), 0);
    memory.writeByte(0xD504, 0x41);  // a mirror of the first SID again
    EXPECT_EQ(memory.ioImage()[0xD404], 0x41);
}

TEST_F(MemoryMapTest, writeOnlyRegistersReadBackTheLastSidWrite) {
    setPort(0x37);
    memory.writeByte(0xD418, 0x0F);
    memory.writeByte(0xD404, 0x41);
    // Not the $0F stored in $D418 but the $41 written after it, whichever register or mirror is
    // read.
    EXPECT_EQ(memory.readByte(0xD418), 0x41);
    EXPECT_EQ(memory.readByte(0xD400), 0x41);
    EXPECT_EQ(memory.readByte(0xD7E0), 0x41);
    EXPECT_EQ(memory.lastSidWrite(), 0x41);
}

TEST_F(MemoryMapTest, voiceThreeOutputsReadZero) {
    setPort(0x37);
    // Values other than 0 make sure the reads below return neither the stored byte nor the last
    // write, which would be $66.
    memory.writeByte(0xD41B, 0x55);
    memory.writeByte(0xD41C, 0x66);
    for (std::uint16_t mirror = 0xD400; mirror < 0xD800; mirror += 0x20) {
        EXPECT_EQ(memory.readByte(static_cast<std::uint16_t>(mirror + 0x1B)), 0);
        EXPECT_EQ(memory.readByte(static_cast<std::uint16_t>(mirror + 0x1C)), 0);
    }
}

TEST_F(MemoryMapTest, sampleRegistersKeepEveryMirrorApart) {
    setPort(0x37);
    memory.writeByte(0xD43D, 0xA5);
    // Register $1D is not folded: $D43D keeps its own byte and $D41D stays 0. It also reads back
    // its stored value instead of the last write, though the write still counts as one.
    EXPECT_EQ(memory.readByte(0xD43D), 0xA5);
    EXPECT_EQ(memory.ioImage()[0xD43D], 0xA5);
    EXPECT_EQ(memory.ioImage()[0xD41D], 0);
    EXPECT_EQ(memory.readByte(0xD41D), 0);
    EXPECT_EQ(memory.lastSidWrite(), 0xA5);
}

TEST_F(MemoryMapTest, gateFlagsCollectEveryWriteUntilCleared) {
    setPort(0x37);
    SidWriteFlags& flags = memory.writeFlags();
    // A hard restart: gate off, then on, inside one call.
    memory.writeByte(0xD40B, 0x40);
    // Both flags must survive, since the I/O image keeps only the final $41 and the gate-off
    // before it would be lost.
    memory.writeByte(0xD40B, 0x41);
    EXPECT_EQ(flags.gateSetWritten(1), 1);
    EXPECT_EQ(flags.gateClearWritten(1), 1);
    EXPECT_EQ(flags.gateSetWritten(0), 0);
    EXPECT_EQ(flags.gateClearWritten(0), 0);
    EXPECT_EQ(memory.ioImage()[0xD40B], 0x41);

    memory.writeByte(0xD400, 0x01);  // not a control register: recorded, never read
    EXPECT_EQ(flags.setWritten[0], 1);
    flags.clearGateFlags();
    EXPECT_EQ(flags.gateSetWritten(1), 0);
    EXPECT_EQ(flags.gateClearWritten(1), 0);
    // Clearing touches the control registers' flags and leaves the record of register 0 alone.
    EXPECT_EQ(flags.setWritten[0], 1);
}

TEST_F(MemoryMapTest, rasterAndTimerReadsComeFromTheGenerator) {
    setPort(0x37);
    // A known state makes the generator's values repeatable; the four numbers below hold for this
    // start.
    memory.setRandomState(0);
    EXPECT_EQ(memory.readByte(0xD012), 0);
    EXPECT_EQ(memory.readByte(0xD011), 1);
    EXPECT_EQ(memory.readByte(0xDC04), 22);
    EXPECT_EQ(memory.readByte(0xDC05), 41);

    // Back to 0, so that the last check can show that reads answered by RAM leave the generator
    // alone.
    memory.setRandomState(0);
    setPort(0x34);
    memory.ram()[0xD012] = 0x5A;
    EXPECT_EQ(memory.readByte(0xD012), 0x5A);
    EXPECT_EQ(memory.readByte(0xDC04), 0);
    EXPECT_EQ(memory.randomState(), 0u);
}

TEST_F(MemoryMapTest, portValueGivesRamAtTheRoutine) {
    // 7 keeps everything switched in, 6 takes BASIC out, 5 takes BASIC and the KERNAL out but
    // keeps I/O, and 4 leaves RAM throughout. The pairs sit on both sides of each boundary.
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {
        {0x0000, 7}, {0x1000, 7}, {0x9FFF, 7}, {0xA000, 6}, {0xC000, 6},
        {0xCFFF, 6}, {0xD000, 4}, {0xDFFF, 4}, {0xE000, 5}, {0xFFFF, 5},
    };
    for (auto [address, port] : cases) EXPECT_EQ(C64Memory::portValueFor(address), port) << std::hex << address;
}

TEST_F(MemoryMapTest, clearMemoryFillsTheRomStandIns) {
    memory.ram()[0x1234] = 1;
    memory.ioImage()[0xD404] = 1;
    memory.clearMemory();
    EXPECT_EQ(memory.ram()[0x1234], 0);
    EXPECT_EQ(memory.ioImage()[0xD404], 0);
    EXPECT_EQ(memory.lastSidWrite(), 0);
    // Checks both ends of each filled area and its neighbours, so a fill that is one byte too long
    // or too short shows up.
    EXPECT_EQ(memory.ioImage()[0x9FFF], 0);
    EXPECT_EQ(memory.ioImage()[0xA000], 0x60);
    EXPECT_EQ(memory.ioImage()[0xBFFF], 0x60);
    EXPECT_EQ(memory.ioImage()[0xC000], 0);
    EXPECT_EQ(memory.ioImage()[0xE000], 0x40);
    EXPECT_EQ(memory.ioImage()[0xFFFF], 0x40);
}

TEST_F(MemoryMapTest, resetLeavesTheStateOfAStartedC64) {
    struct ResetCase {
        int clock;
        std::uint8_t palFlag, timerLo, timerHi;
    };
    // The timer counts latch + 1 cycles, so $4025 gives 16422 at the PAL clock and $4295 gives
    // 17046 at the NTSC clock, both close to 60 interrupts a second.
    for (const ResetCase& c : {ResetCase{1, 1, 0x25, 0x40}, ResetCase{2, 0, 0x95, 0x42}}) {
        SCOPED_TRACE(c.clock);
        memory.clearMemory();
        memory.writeByte(0xD404, 0x41);
        memory.resetMemory(c.clock);
        const std::uint8_t* ram = memory.ram();
        const std::uint8_t* io = memory.ioImage();
        EXPECT_EQ(ram[0], 0x2F);
        EXPECT_EQ(ram[1], 0x07);
        EXPECT_TRUE(memory.basicVisible() && memory.ioVisible() && memory.kernalVisible());
        EXPECT_EQ(ram[0x02A6], c.palFlag);
        EXPECT_EQ(io[0xDC04], c.timerLo);
        EXPECT_EQ(io[0xDC05], c.timerHi);
        EXPECT_EQ(io[0xD019], 0xFF);
        const std::pair<std::uint16_t, std::uint16_t> vectors[] = {
            {0x0314, 0xEA31}, {0x0316, 0xFE66}, {0x0318, 0xFE47}, {0xFFFA, 0xFE43}, {0xFFFC, 0xFCE2}, {0xFFFE, 0xFF48},
        };
        // Vectors are stored low byte first.
        for (auto [at, word] : vectors) EXPECT_EQ(ram[at] | (ram[at + 1] << 8), word) << std::hex << at;
        for (unsigned reg = 0; reg < 0x18; ++reg) EXPECT_EQ(io[0xD400 + reg], 0) << reg;
        EXPECT_EQ(io[0xD418], 15);
        // The reads return 15 because the volume is the last SID register the reset writes. The
        // loop stops before $1B, as voice 3's outputs read 0.
        for (unsigned reg = 0; reg < 27; ++reg)
            EXPECT_EQ(memory.readByte(static_cast<std::uint16_t>(0xD400 + reg)), 15) << reg;
        // The vectors are in RAM; the KERNAL stand-in answers reads.
        EXPECT_EQ(memory.readByte(0xFFFE), 0x40);
    }
}

TEST_F(MemoryMapTest, everyResetAddsTheSeed) {
    memory.setRandomState(100);
    memory.setRandomSeed(7);
    memory.resetMemory(1);
    memory.resetMemory(2);
    // The seed is added to the running state at each reset, whatever the clock: 100 + 7 + 7 = 114.
    EXPECT_EQ(memory.randomState(), 114u);
}

}  // namespace
