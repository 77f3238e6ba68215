// Cpu6510 routine calls: how a routine starts, the returns and calls that
// end it, calls and jumps into mapped ROM, running off the end of memory,
// the instruction limit, and which memory path each access takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu_test_support.h"

using namespace resonote;

namespace {

constexpr std::uint8_t RTS = 0x60, RTI = 0x40, BRK = 0x00, NOP = 0xEA;

TEST(CpuCallTest, loneRtsReturnsAfterOneInstruction) {
    C64Rig rig;
    rig.poke(0x1000, {RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(result.instructions, 1u);
    EXPECT_EQ(rig.cpu.sp(), 0x0201);
    EXPECT_FALSE(rig.cpu.stackInRange());
}

TEST(CpuCallTest, routineStartsWithGivenRegistersAndFreshStatus) {
    C64Rig rig;
    // The first call leaves carry and decimal set.
    rig.poke(0x1000, {0x38, 0xF8, RTS});
    rig.run(0x1000);
    // Second call: PHP; PLA; TSX; RTS sees P = $20 and SP = $01FF.
    rig.poke(0x2000, {0x08, 0x68, 0xBA, RTS});
    rig.run(0x2000, 1, 2, 3);
    EXPECT_EQ(rig.cpu.a(), 0x20);
    EXPECT_EQ(rig.cpu.x(), 0xFF);
    EXPECT_EQ(rig.cpu.y(), 3);
}

TEST(CpuCallTest, finalRtsReadsTheWordAbovePageOne) {
    C64Rig rig;
    // The return address comes from $0200/$0201; PC = word + 1.
    rig.poke(0x0200, {0x34, 0x12});
    rig.poke(0x1000, {RTS});
    rig.run(0x1000);
    EXPECT_EQ(rig.cpu.pc(), 0x1235u);
}

TEST(CpuCallTest, jsrPushesItsLastByteAndRtsComesBack) {
    C64Rig rig;
    // $1000 JSR $2000; $1003 LDY #7; RTS.   $2000 LDX #5; RTS
    rig.poke(0x1000, {0x20, 0x00, 0x20, 0xA0, 0x07, RTS});
    rig.poke(0x2000, {0xA2, 0x05, 0xBA, 0x86, 0x30, RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(rig.ram(0x01FF), 0x10);  // high byte at SP
    EXPECT_EQ(rig.ram(0x01FE), 0x02);  // low byte at SP - 1: $1002, the JSR's last byte
    EXPECT_EQ(rig.ram(0x30), 0xFD);    // SP inside the subroutine
    EXPECT_EQ(rig.cpu.x(), 0xFD);
    EXPECT_EQ(rig.cpu.y(), 7);
}

TEST(CpuCallTest, rtiBehavesLikeRts) {
    C64Rig rig;
    // The subroutine pushes a status byte that RTI must not pull.
    rig.poke(0x1000, {0x20, 0x00, 0x20, 0xA0, 0x07, RTI});
    rig.poke(0x2000, {RTI});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(rig.cpu.y(), 7);
    EXPECT_EQ(rig.cpu.sp(), 0x0201);
}

TEST(CpuCallTest, brkAtTopLevelEndsWithBreakAndInterruptSet) {
    C64Rig rig;
    rig.poke(0x1000, {0x38, BRK, 0xA9, 0x01, RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(result.instructions, 2u);
    EXPECT_EQ(rig.cpu.a(), 0);
    EXPECT_EQ(rig.cpu.p(), 0x20 | Cpu6510::kBreak | Cpu6510::kInterrupt | Cpu6510::kCarry);
    EXPECT_EQ(rig.cpu.sp(), 0x0201);
}

TEST(CpuCallTest, brkInsideASubroutineReturnsToItsCaller) {
    C64Rig rig;
    rig.poke(0x1000, {0x20, 0x00, 0x20, 0xA9, 0x42, RTS});
    rig.poke(0x2000, {BRK, 0xA9, 0x99, RTS});
    rig.run(0x1000);
    EXPECT_EQ(rig.cpu.a(), 0x42);
}

TEST(CpuCallTest, jsrIntoMappedKernalContinuesAfterTheCall) {
    C64Rig rig;
    // JSR $FFD2 (CHROUT); LDA #$42; RTS. RAM under the KERNAL holds a routine.
    rig.poke(0x1000, {0x20, 0xD2, 0xFF, 0xA9, 0x42, RTS});
    rig.poke(0xFFD2, {0xA2, 0x99, RTS});
    const RoutineResult result = rig.runWithPort(0x1000, 0x37);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(result.instructions, 3u);
    EXPECT_EQ(rig.cpu.a(), 0x42);
    EXPECT_EQ(rig.cpu.x(), 0);

    rig.runWithPort(0x1000, 0x35);  // KERNAL switched out: the RAM routine runs
    EXPECT_EQ(rig.cpu.a(), 0x42);
    EXPECT_EQ(rig.cpu.x(), 0x99);
}

TEST(CpuCallTest, callsIntoEachRomAreaReturnOnlyWhenMapped) {
    struct RomCase {
        std::uint16_t target;
        std::uint8_t port;
        bool returnsAtOnce;
    };
    const RomCase cases[] = {
        {0xA000, 0x37, true}, {0xA000, 0x36, false}, {0xD000, 0x35, true},  {0xD000, 0x34, false},
        {0xE000, 0x36, true}, {0xE000, 0x35, false}, {0xC000, 0x37, false}, {0x9FFF, 0x37, false},
    };
    for (const RomCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "$" << c.target << " port $" << int(c.port));
        C64Rig rig;
        rig.poke(0x1000, {0x20, static_cast<std::uint8_t>(c.target), static_cast<std::uint8_t>(c.target >> 8), RTS});
        rig.poke(c.target, {0xA2, 0x11, RTS});  // in RAM under the area
        rig.runWithPort(0x1000, c.port);
        EXPECT_EQ(rig.cpu.x(), c.returnsAtOnce ? 0 : 0x11);
    }
}

TEST(CpuCallTest, jmpIntoMappedRomEndsTheRoutine) {
    C64Rig rig;
    // JMP $EA31 (the KERNAL's interrupt exit), as play routines often end.
    rig.poke(0x1000, {0xA9, 0x01, 0x4C, 0x31, 0xEA});
    const RoutineResult result = rig.runWithPort(0x1000, 0x37);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(result.instructions, 2u);
    EXPECT_EQ(rig.cpu.sp(), 0x0201);
}

TEST(CpuCallTest, jmpIntoRomInsideASubroutineReturnsToTheCaller) {
    C64Rig rig;
    rig.poke(0x1000, {0x20, 0x00, 0x20, 0xA0, 0x05, RTS});
    rig.poke(0x2000, {0x4C, 0x00, 0xE0});
    rig.runWithPort(0x1000, 0x37);
    EXPECT_EQ(rig.cpu.y(), 5);
}

TEST(CpuCallTest, jmpIndirectHasThePageWrapBug) {
    C64Rig rig;
    rig.poke(0x10FF, {0x00});
    rig.poke(0x1000, {0x30});  // high byte from $1000, not $1100
    rig.poke(0x1100, {0x40});
    rig.poke(0x0800, {0x6C, 0xFF, 0x10});
    rig.poke(0x3000, {0xA9, 0x30, RTS});
    rig.poke(0x4000, {0xA9, 0x40, RTS});
    rig.run(0x0800);
    EXPECT_EQ(rig.cpu.a(), 0x30);
}

TEST(CpuCallTest, jmpIndirectReadsTheVectorThroughTheBanking) {
    C64Rig rig;
    // JMP ($FFFE) with the KERNAL mapped reads $40 $40 from the stand-in:
    // target $4040, RAM, so it runs.
    rig.poke(0x1000, {0x6C, 0xFE, 0xFF});
    rig.poke(0x4040, {0xA9, 0x44, RTS});
    rig.runWithPort(0x1000, 0x37);
    EXPECT_EQ(rig.cpu.a(), 0x44);
    // With the KERNAL switched out the RAM vector ($FF48 after reset) is
    // taken; it lies under the KERNAL, in RAM, and holds BRK: a return.
    rig.runWithPort(0x1000, 0x35);
    EXPECT_EQ(rig.cpu.pc(), static_cast<std::uint32_t>(rig.ram(0x0200) | (rig.ram(0x0201) << 8)) + 1);
}

TEST(CpuCallTest, jsrWhosePushLeavesPageOneEnds) {
    C64Rig rig;
    // LDX #0; TXS (SP = $0100); JSR $2000: the push leaves SP at $00FE.
    rig.poke(0x1000, {0xA2, 0x00, 0x9A, 0x20, 0x00, 0x20, RTS});
    rig.poke(0x2000, {0xA9, 0x01, RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(result.end, RoutineEnd::StackOverflow);
    EXPECT_EQ(result.instructions, 3u);
    EXPECT_EQ(rig.cpu.sp(), 0x00FE);
    EXPECT_EQ(rig.cpu.a(), 0);
    EXPECT_EQ(rig.ram(0x0100), 0x10);
    EXPECT_EQ(rig.ram(0x00FF), 0x05);
}

TEST(CpuCallTest, jsrIntoRomWithAFullStackStillContinues) {
    C64Rig rig;
    rig.poke(0x1000, {0xA2, 0x00, 0x9A, 0x20, 0x00, 0xE0, 0xA9, 0x07, 0xA2, 0xFF, 0x9A, RTS});
    const RoutineResult result = rig.runWithPort(0x1000, 0x37);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(rig.cpu.a(), 7);
}

TEST(CpuCallTest, stackPointerMayWanderOffPageOneUntilACheck) {
    C64Rig rig;
    // PLA with SP = $01FF reads $0200 and the routine goes on.
    rig.poke(0x0200, {0x5A});
    rig.poke(0x1000, {0x68, 0xBA, 0x86, 0x30, RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(rig.cpu.a(), 0x5A);
    EXPECT_EQ(rig.ram(0x30), 0x00);  // TSX saw SP = $0200
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(rig.cpu.sp(), 0x0202);
}

TEST(CpuCallTest, stackWrapsAtTheEndsOfMemory) {
    C64Rig rig;
    // TXS with X = 0, then three pushes: $0100, $00FF, $00FE; PLA x3 back.
    rig.poke(0x1000, {0xA2, 0x00, 0x9A, 0xA9, 0x11, 0x48, 0x48, 0x48, 0x68, 0x68, 0x68, 0xA2, 0xFF, 0x9A, RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(rig.ram(0x00FE), 0x11);
}

TEST(CpuCallTest, returnWithTheStackAtTheTopOfMemoryWraps) {
    C64Rig rig;
    // LDX #0; TXS; LDA #$12; LDY #0; 256 x PHA; PHA: 257 pushes from $0100
    // leave SP at $FFFF. RTS then reads $0000/$0001 and SP becomes $0001.
    rig.poke(0x1000, {0xA2, 0x00, 0x9A, 0xA9, 0x12, 0xA0, 0x00, 0x48, 0x88, 0xD0, 0xFC, 0x48, RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(result.end, RoutineEnd::StackOverflow);
    EXPECT_EQ(rig.cpu.sp(), 0x0001);
    EXPECT_EQ(rig.cpu.pc(), 0x1213u);
    EXPECT_EQ(rig.ram(0x0000), 0x12);
}

TEST(CpuCallTest, branchOntoTheEndOfMemoryEnds) {
    C64Rig rig;
    rig.poke(0xFFFD, {0xD0, 0x01});  // BNE +1 at $FFFD: target $10000
    const RoutineResult result = rig.runWithPort(0xFFFD, 0x35);
    EXPECT_EQ(result.end, RoutineEnd::EndOfMemory);
    EXPECT_EQ(result.instructions, 1u);
    EXPECT_EQ(rig.cpu.pc(), 0x10000u);
}

TEST(CpuCallTest, runningOffTheEndOfMemoryEnds) {
    C64Rig rig;
    rig.poke(0xFFFC, {NOP, NOP, NOP, NOP});
    const RoutineResult result = rig.runWithPort(0xFFFC, 0x35);
    EXPECT_EQ(result.end, RoutineEnd::EndOfMemory);
    EXPECT_EQ(result.instructions, 4u);
}

TEST(CpuCallTest, runningOffTheEndOnTheLastAllowedInstructionEndsThere) {
    struct Case {
        std::uint32_t limit;
        RoutineEnd end;
        std::uint32_t pc;
    };
    for (const Case& c : {Case{4, RoutineEnd::EndOfMemory, 0x10000}, Case{3, RoutineEnd::InstructionLimit, 0xFFFF}}) {
        C64Rig rig;
        rig.poke(0xFFFC, {NOP, NOP, NOP, NOP});
        rig.cpu.setInstructionLimit(c.limit);
        const RoutineResult result = rig.runWithPort(0xFFFC, 0x35);
        EXPECT_EQ(result.end, c.end) << c.limit;
        EXPECT_EQ(result.instructions, c.limit);
        EXPECT_EQ(rig.cpu.pc(), c.pc) << c.limit;
    }
}

TEST(CpuCallTest, operandBytesPastTheEndWrapToZero) {
    C64Rig rig;
    // LDA #imm at $FFFF takes its operand from $0000.
    rig.poke(0xFFFF, {0xA9});
    rig.memory.ram()[0x0000] = 0x2F;
    const RoutineResult result = rig.runWithPort(0xFFFF, 0x35);
    EXPECT_EQ(result.end, RoutineEnd::EndOfMemory);
    EXPECT_EQ(rig.cpu.a(), 0x2F);
    EXPECT_EQ(rig.cpu.pc(), 0x10001u);
}

TEST(CpuCallTest, operandBytesPastTheEndSeeWhatTheRoutineStoredAtZero) {
    // The routine stores $42 at $0000 (zero-page and absolute store), then
    // jumps to $FFFE: NOP; LDA #imm, whose operand is that byte.
    const std::vector<std::vector<std::uint8_t>> stores = {{0x85, 0x00}, {0x8D, 0x00, 0x00}};
    for (const std::vector<std::uint8_t>& store : stores) {
        C64Rig rig;
        std::vector<std::uint8_t> code = {0xA9, 0x42};
        code.insert(code.end(), store.begin(), store.end());
        code.insert(code.end(), {0x4C, 0xFE, 0xFF});
        rig.poke(0x1000, code);
        rig.poke(0xFFFE, {NOP, 0xA9});
        const RoutineResult result = rig.runWithPort(0x1000, 0x35);
        EXPECT_EQ(result.end, RoutineEnd::EndOfMemory) << store.size();
        EXPECT_EQ(result.instructions, 5u) << store.size();
        EXPECT_EQ(rig.cpu.a(), 0x42) << store.size();
    }
}

TEST(CpuCallTest, instructionLimitStopsAnEndlessLoop) {
    C64Rig rig;
    // INC $D020 ... JMP $1000 for ever.
    rig.poke(0x1000, {0xEE, 0x20, 0xD0, 0x4C, 0x00, 0x10});
    rig.cpu.setInstructionLimit(1001);
    const RoutineResult result = rig.run(0x1000);
    EXPECT_TRUE(result.hitLimit());
    EXPECT_EQ(result.instructions, 1001u);
    EXPECT_EQ(rig.io(0xD020), 501 & 0xFF);  // the state reached is kept
    EXPECT_EQ(rig.cpu.pc(), 0x1003u);

    rig.cpu.setInstructionLimit(0);  // clamped to 1
    EXPECT_EQ(rig.cpu.instructionLimit(), 1u);
    EXPECT_EQ(rig.run(0x1000).instructions, 1u);
}

TEST(CpuCallTest, defaultLimitAlsoStopsAnEndlessLoop) {
    C64Rig rig;
    rig.poke(0x1000, {0x4C, 0x00, 0x10});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_TRUE(result.hitLimit());
    EXPECT_EQ(result.instructions, Cpu6510::kDefaultInstructionLimit);
}

TEST(CpuCallTest, routineStartClearsOnlyTheGateFlags) {
    C64Rig rig;
    SidWriteFlags& flags = rig.memory.writeFlags();
    flags.setGateFlags(0, 1, 1);
    flags.setWritten[0] = 1;
    rig.poke(0x1000, {RTS});
    rig.run(0x1000);
    EXPECT_EQ(flags.gateSetWritten(0), 0);
    EXPECT_EQ(flags.gateClearWritten(0), 0);
    EXPECT_EQ(flags.setWritten[0], 1);
}

TEST(CpuCallTest, hardRestartInOneCallSetsBothGateFlags) {
    C64Rig rig;
    // LDA #$40; STA $D404; LDA #$41; STA $D404; RTS
    rig.poke(0x1000, {0xA9, 0x40, 0x8D, 0x04, 0xD4, 0xA9, 0x41, 0x8D, 0x04, 0xD4, RTS});
    rig.run(0x1000);
    EXPECT_EQ(rig.io(0xD404), 0x41);
    EXPECT_EQ(rig.memory.writeFlags().gateSetWritten(0), 1);
    EXPECT_EQ(rig.memory.writeFlags().gateClearWritten(0), 1);
    EXPECT_EQ(rig.memory.writeFlags().gateSetWritten(1), 0);
}

TEST(CpuMemoryPathTest, runRoutineSetsThePort) {
    C64Rig rig;
    rig.poke(0xE000, {0xA9, 0x12, RTS});
    rig.run(0xE000);  // port 5: KERNAL out, I/O in
    EXPECT_EQ(rig.ram(0x0001), 5);
    EXPECT_FALSE(rig.memory.kernalVisible());
    EXPECT_TRUE(rig.memory.ioVisible());
    EXPECT_EQ(rig.cpu.a(), 0x12);
}

TEST(CpuMemoryPathTest, instructionsComeFromRamEvenUnderMappedRom) {
    C64Rig rig;
    rig.poke(0xA000, {0xA9, 0x77, RTS});
    rig.runWithPort(0xA000, 0x37);
    EXPECT_EQ(rig.cpu.a(), 0x77);
}

TEST(CpuMemoryPathTest, zeroPageStoreToThePortRebanks) {
    C64Rig rig;
    rig.memory.ram()[0xE000] = 0x5E;
    // LDA $E000 (stand-in: $40); LDX #$35; STX $01; LDY $E000 (RAM); RTS
    rig.poke(0x1000, {0xAD, 0x00, 0xE0, 0xA2, 0x35, 0x86, 0x01, 0xAC, 0x00, 0xE0, RTS});
    rig.run(0x1000);
    EXPECT_EQ(rig.cpu.a(), 0x40);
    EXPECT_EQ(rig.cpu.y(), 0x5E);
}

TEST(CpuMemoryPathTest, absoluteAndIndexedStoresToThePortRebank) {
    struct PortStore {
        const char* name;
        std::vector<std::uint8_t> store;  // stores A = $35 to address 1
    };
    const PortStore cases[] = {
        {"abs", {0x8D, 0x01, 0x00}},
        {"zp,X", {0x95, 0x00}},
        {"abs,X", {0x9D, 0x00, 0x00}},
        {"INC zp from $34", {0xE6, 0x01}},
    };
    for (const PortStore& c : cases) {
        SCOPED_TRACE(c.name);
        C64Rig rig;
        rig.memory.ram()[0xE000] = 0x5E;
        std::vector<std::uint8_t> code = {0xA9, 0x35, 0xA2, 0x01, 0xA0, 0x34, 0x84, 0x01};
        if (std::string(c.name).rfind("INC", 0) != 0) code.resize(4);  // keep the port at 7 before the store
        code.insert(code.end(), c.store.begin(), c.store.end());
        code.insert(code.end(), {0xAC, 0x00, 0xE0, RTS});
        rig.poke(0x1000, code);
        rig.run(0x1000);
        EXPECT_EQ(rig.ram(0x0001), 0x35);
        EXPECT_EQ(rig.cpu.y(), 0x5E);
    }
}

TEST(CpuMemoryPathTest, zeroPageOperandsBypassTheIoArea) {
    C64Rig rig;
    // (zp),Y pointers and zp operands come from RAM; the target of (zp),Y
    // goes through the banking: $D012 answers from the generator.
    rig.memory.ram()[0x10] = 0x12;
    rig.memory.ram()[0x11] = 0xD0;
    rig.poke(0x1000, {0xB1, 0x10, RTS});
    rig.memory.setRandomState(0);
    rig.run(0x1000);
    EXPECT_EQ(rig.memory.randomState(), 1u);
}

TEST(CpuMemoryPathTest, readModifyWriteReadsAndWritesOnce) {
    C64Rig rig;
    // INC $D012: one read advances the generator once; the write lands in
    // the I/O image.
    rig.poke(0x1000, {0xEE, 0x12, 0xD0, RTS});
    rig.memory.setRandomState(14);  // next read gives 22
    rig.run(0x1000);
    EXPECT_EQ(rig.memory.randomState(), 183u);
    EXPECT_EQ(rig.io(0xD012), 23);
    // ASL on a SID register: the write goes through the SID path.
    rig.poke(0x1000, {0x0E, 0x04, 0xD4, RTS});
    rig.run(0x1000);
    EXPECT_EQ(rig.io(0xD404), 0x1E);  // last SID write was 15 after reset
    EXPECT_EQ(rig.memory.writeFlags().gateClearWritten(0), 1);
}

}  // namespace
