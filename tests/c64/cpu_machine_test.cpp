// Cpu6510 machine mode: the cycle count of every kind of instruction with
// its penalties, the interrupt entries and returns, the devices behind the
// VIC-II and CIA pages with the cycle of each access, and how a run ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu_test_support.h"

using namespace resonote;

namespace {

// Short programs are poked into memory, run through runMachine, and judged by the registers, the
// stack bytes, the cycle counter and the returned MachineResult. The rigs build on one another:
// MachineRig fixes the start registers and sets the counter to 1000, InterruptRig adds vectors and
// handlers in RAM, and DeviceRig attaches a RecordingDevices that logs accesses. Two tables of
// cases feed the parameterized tests for cycle counts and for interrupt polling; the other tests
// trace one behaviour each. Expected cycles are absolute and count from that 1000, so a test that
// moves the start or the counter has to move its numbers too.
constexpr std::uint8_t kRti = 0x40, kNop = 0xEA, kCli = 0x58;

// Records every device access; answers reads with a fixed byte.
struct RecordingDevices : MachineDevices {
    // One entry per call, in call order. For a read, value holds the answer that was handed back.
    struct Access {
        bool write;
        std::uint16_t address;
        std::uint8_t value;
        std::uint64_t cycle;
    };
    std::vector<Access> accesses;
    std::uint8_t answer = 0x5A;
    // Needed just for stopCycleOnWrite; while it is null, writes are recorded and nothing else
    // happens.
    Cpu6510* cpu = nullptr;
    // Cycle passed to stopAt on each write; 0 means no stop is requested.
    std::uint64_t stopCycleOnWrite = 0;

    std::uint8_t read(std::uint16_t address, std::uint64_t cycle) override {
        accesses.push_back({false, address, answer, cycle});
        return answer;
    }
    void write(std::uint16_t address, std::uint8_t value, std::uint64_t cycle) override {
        accesses.push_back({true, address, value, cycle});
        // The call comes from inside the store that is still executing, so it tests a deadline
        // that moves during a run.
        if (cpu != nullptr && stopCycleOnWrite != 0) cpu->stopAt(stopCycleOnWrite);
    }
};

// A rig whose processor starts machine time at $1000 with SP $FF, I set.
struct MachineRig : C64Rig {
    MachineRig() { start(0x1000); }
    // The default $24 is bit 5 plus I, so an asserted IRQ stays masked unless a test passes its
    // own status. The registers are replaced as a whole: values a test wants in A, X or Y must be
    // set after this call.
    void start(std::uint16_t pc, std::uint8_t p = 0x24) {
        CpuRegisters registers;
        registers.pc = pc;
        registers.p = p;
        cpu.setRegisters(registers);
        // A base other than zero keeps absolute cycles apart from cycles counted since the start;
        // an access in the fourth cycle of the first instruction shows up as 1003.
        cpu.setCycles(1000);
    }
    // Runs one instruction; returns the cycles it took.
    std::uint64_t runOne() {
        const std::uint64_t before = cpu.cycles();
        // The largest possible deadline cannot be reached, which leaves the limit of one
        // instruction as the expected end.
        const MachineResult result = cpu.runMachine(~std::uint64_t{0}, 1);
        // Interrupt entries are counted apart from instructions, so these two checks do not notice
        // one; callers keep interrupts masked or idle when they want the bare cost.
        EXPECT_EQ(result.instructions, 1u);
        EXPECT_EQ(result.end, MachineEnd::InstructionLimit);
        return cpu.cycles() - before;
    }
};

// One row of the table: the code, the registers that decide page crossings and branches, and the
// total cycles with penalties included.
struct CycleCase {
    std::string name;
    std::uint16_t at;  // where the instruction is placed and run
    std::vector<std::uint8_t> code;
    std::uint8_t x, y;
    std::uint8_t p;  // status at the start (branch conditions)
    unsigned cycles;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class CycleTest : public ::testing::TestWithParam<CycleCase> {};

// Rows come in pairs around a page border. LDA $3000,X with X = $FF reads $30FF in 4 cycles, while
// $3001,X reaches $3100 and takes 5. Through ($20),Y the base $10F0 gives $10FF with Y = $0F (5
// cycles) and $1100 with Y = $10 (6). For branches the border counts from the next instruction: at
// $10FD that is $10FF, so an offset of 1 lands on $1100 and costs 4.
TEST_P(CycleTest, instructionTakesItsCycles) {
    const CycleCase& c = GetParam();
    MachineRig rig;
    rig.poke(c.at, c.code);
    // ($20) points at $10F0, ($22) at $2000 and (zp,X) pointers likewise.
    rig.poke(0x0020, {0xF0, 0x10, 0x00, 0x20});
    // A fresh register set replaces the one from the rig's constructor; the cycle counter is left
    // alone, as runOne measures a difference.
    CpuRegisters registers;
    registers.pc = c.at;
    registers.x = c.x;
    registers.y = c.y;
    registers.p = c.p;
    // Something on the stack for the returns to pull.
    rig.poke(0x01FD, {0x24, 0xFF, 0x1F});
    // Pulls start one above SP, at $01FD. RTI takes the status $24 and then $1FFF as PC; RTS takes
    // $24 and $FF as its address and goes on at $FF25.
    registers.sp = 0xFC;
    rig.cpu.setRegisters(registers);
    EXPECT_EQ(rig.runOne(), c.cycles);
}

// With Z clear, BEQ ($F0) falls through and BNE ($D0) branches; kPz makes BEQ branch instead.
constexpr std::uint8_t kP = 0x24, kPz = 0x26;  // I set; I and Z set

// clang-format off
const CycleCase kCycleCases[] = {
    // name                  at      code                    x     y     p    cycles
    {"ldaImmediate",         0x1000, {0xA9, 0x01},           0,    0,    kP,  2},
    {"ldaZeroPage",          0x1000, {0xA5, 0x20},           0,    0,    kP,  3},
    {"ldaZeroPageX",         0x1000, {0xB5, 0x20},           1,    0,    kP,  4},
    {"ldxZeroPageY",         0x1000, {0xB6, 0x20},           0,    1,    kP,  4},
    {"ldaAbsolute",          0x1000, {0xAD, 0x00, 0x30},     0,    0,    kP,  4},
    {"ldaAbsXSamePage",      0x1000, {0xBD, 0x00, 0x30},     0xFF, 0,    kP,  4},
    {"ldaAbsXCrossesPage",   0x1000, {0xBD, 0x01, 0x30},     0xFF, 0,    kP,  5},
    {"ldaAbsYCrossesPage",   0x1000, {0xB9, 0xFF, 0x30},     0,    1,    kP,  5},
    {"ldyAbsXCrossesPage",   0x1000, {0xBC, 0xFF, 0x30},     1,    0,    kP,  5},
    {"ldxAbsYCrossesPage",   0x1000, {0xBE, 0xFF, 0x30},     0,    1,    kP,  5},
    {"ldaIzx",               0x1000, {0xA1, 0x1E},           2,    0,    kP,  6},
    {"ldaIzySamePage",       0x1000, {0xB1, 0x20},           0,    0x0F, kP,  5},
    {"ldaIzyCrossesPage",    0x1000, {0xB1, 0x20},           0,    0x10, kP,  6},
    {"adcAbsYCrossesPage",   0x1000, {0x79, 0xF0, 0x30},     0,    0x20, kP,  5},
    {"cmpIzyCrossesPage",    0x1000, {0xD1, 0x20},           0,    0x20, kP,  6},
    {"staAbsXSamePage",      0x1000, {0x9D, 0x00, 0x30},     1,    0,    kP,  5},
    {"staAbsXCrossesPage",   0x1000, {0x9D, 0xFF, 0x30},     1,    0,    kP,  5},
    {"staIzyCrossesPage",    0x1000, {0x91, 0x20},           0,    0x10, kP,  6},
    {"staIzySamePage",       0x1000, {0x91, 0x20},           0,    0x01, kP,  6},
    {"aslAccumulator",       0x1000, {0x0A},                 0,    0,    kP,  2},
    {"incZeroPage",          0x1000, {0xE6, 0x20},           0,    0,    kP,  5},
    {"incZeroPageX",         0x1000, {0xF6, 0x20},           0,    0,    kP,  6},
    {"incAbsolute",          0x1000, {0xEE, 0x00, 0x30},     0,    0,    kP,  6},
    {"incAbsXSamePage",      0x1000, {0xFE, 0x00, 0x30},     1,    0,    kP,  7},
    {"incAbsXCrossesPage",   0x1000, {0xFE, 0xFF, 0x30},     1,    0,    kP,  7},
    {"jmpAbsolute",          0x1000, {0x4C, 0x00, 0x20},     0,    0,    kP,  3},
    {"jmpIndirect",          0x1000, {0x6C, 0x20, 0x00},     0,    0,    kP,  5},
    {"jsr",                  0x1000, {0x20, 0x00, 0x20},     0,    0,    kP,  6},
    {"rts",                  0x1000, {0x60},                 0,    0,    kP,  6},
    {"rti",                  0x1000, {kRti},                 0,    0,    kP,  6},
    {"brk",                  0x1000, {0x00, 0x00},           0,    0,    kP,  7},
    {"pha",                  0x1000, {0x48},                 0,    0,    kP,  3},
    {"php",                  0x1000, {0x08},                 0,    0,    kP,  3},
    {"pla",                  0x1000, {0x68},                 0,    0,    kP,  4},
    {"plp",                  0x1000, {0x28},                 0,    0,    kP,  4},
    {"nopImplied",           0x1000, {kNop},                 0,    0,    kP,  2},
    {"branchNotTaken",       0x1000, {0xF0, 0x10},           0,    0,    kP,  2},
    {"branchTakenSamePage",  0x1000, {0xF0, 0x10},           0,    0,    kPz, 3},
    {"branchTakenForwardCrossesPage", 0x10F0, {0xF0, 0x20},  0,    0,    kPz, 4},
    {"branchTakenBackCrossesPage",    0x1000, {0xD0, 0xF0},  0,    0,    kP,  4},
    {"branchToNextPageFromLastBytes", 0x10FD, {0xD0, 0x01},  0,    0,    kP,  4},
    // Undocumented opcodes
    {"jamIsTwoCycles",       0x1000, {0x02},                 0,    0,    kP,  2},
    {"nopZeroPage",          0x1000, {0x04, 0x20},           0,    0,    kP,  3},
    {"nopAbsolute",          0x1000, {0x0C, 0x00, 0x30},     0,    0,    kP,  4},
    {"nopAbsXSamePage",      0x1000, {0x1C, 0x00, 0x30},     1,    0,    kP,  4},
    {"nopAbsXCrossesPage",   0x1000, {0x1C, 0xFF, 0x30},     1,    0,    kP,  5},
    {"laxAbsYCrossesPage",   0x1000, {0xBF, 0xFF, 0x30},     0,    1,    kP,  5},
    {"laxIzyCrossesPage",    0x1000, {0xB3, 0x20},           0,    0x10, kP,  6},
    {"lasAbsYCrossesPage",   0x1000, {0xBB, 0xFF, 0x30},     0,    1,    kP,  5},
    {"sloAbsXNoPenalty",     0x1000, {0x1F, 0xFF, 0x30},     1,    0,    kP,  7},
    {"dcpIzyNoPenalty",      0x1000, {0xD3, 0x20},           0,    0x10, kP,  8},
    {"iscIzx",               0x1000, {0xE3, 0x1E},           2,    0,    kP,  8},
    {"rraZeroPage",          0x1000, {0x67, 0x20},           0,    0,    kP,  5},
    {"saxZeroPageY",         0x1000, {0x97, 0x20},           0,    1,    kP,  4},
    {"shaAbsYNoPenalty",     0x1000, {0x9F, 0xFF, 0x30},     0,    1,    kP,  5},
    {"shaIzy",               0x1000, {0x93, 0x20},           0,    0x10, kP,  6},
    {"ancImmediate",         0x1000, {0x0B, 0x01},           0,    0,    kP,  2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Opcodes, CycleTest, ::testing::ValuesIn(kCycleCases),
                         [](const auto& test) { return test.param.name; });

TEST(CycleTableTest, everyOpcodeHasTwoToEightCycles) {
    // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        const unsigned cycles = Cpu6510::baseCycles(static_cast<std::uint8_t>(opcode));
        EXPECT_GE(cycles, 2u) << std::hex << opcode;
        EXPECT_LE(cycles, 8u) << std::hex << opcode;
    }
}

// --- interrupts ---------------------------------------------------------------

// Port $35: KERNAL out, so the vectors at $FFFA/$FFFE come from RAM.
struct InterruptRig : MachineRig {
    InterruptRig() {
        // $35 ends in binary 101: KERNAL and BASIC are out but the I/O area stays in, so device
        // registers can still be used with these RAM vectors.
        memory.ram()[1] = 0x35;
        // The port byte was stored straight into the RAM array, past the processor's write path,
        // so the memory map has to be recomputed by hand.
        memory.updateBanking();
        poke(0xFFFA, {0x00, 0x30});  // NMI -> $3000
        poke(0xFFFE, {0x00, 0x20});  // IRQ/BRK -> $2000
        // Plain two-cycle NOPs, so a deadline translates directly into a number of instructions
        // and a PC.
        poke(0x1000, {kNop, kNop, kNop, kNop});
        // Both handlers take 8 cycles, 2 for the NOP and 6 for RTI, after the 7 of the entry.
        poke(0x2000, {kNop, kRti});
        poke(0x3000, {kNop, kRti});
    }
};

// The start address $1234 has two different bytes, so swapped pushes would be noticed: $12 goes to
// $01FF, $34 to $01FE and the status to $01FD, which leaves SP at $FC.
TEST(CpuInterruptTest, irqEntryPushesPcAndStatusAndTakesSevenCycles) {
    InterruptRig rig;
    rig.start(0x1234, 0x20 | Cpu6510::kCarry);  // I clear
    rig.cpu.setIrqLine(true);
    // The entry begins at 1000, before the deadline, and finishes at 1007, past it. The run
    // therefore ends with the handler not yet started and no instruction counted.
    const MachineResult result = rig.cpu.runMachine(1001, 100);
    EXPECT_EQ(result.end, MachineEnd::Deadline);
    EXPECT_EQ(result.instructions, 0u);
    EXPECT_EQ(result.irqEntries, 1u);
    EXPECT_EQ(rig.cpu.cycles(), 1007u);
    const CpuRegisters r = rig.cpu.registers();
    EXPECT_EQ(r.pc, 0x2000);
    EXPECT_EQ(r.sp, 0xFC);
    EXPECT_EQ(r.p, 0x20 | Cpu6510::kCarry | Cpu6510::kInterrupt);
    EXPECT_EQ(rig.ram(0x01FF), 0x12);
    EXPECT_EQ(rig.ram(0x01FE), 0x34);
    EXPECT_EQ(rig.ram(0x01FD), 0x20 | Cpu6510::kCarry);  // B clear, bit 5 set
}

TEST(CpuInterruptTest, irqIsMaskedByI) {
    InterruptRig rig;
    rig.cpu.setIrqLine(true);  // P = $24: I set
    // Two NOPs take the counter from 1000 to 1004, exactly the deadline.
    const MachineResult result = rig.cpu.runMachine(1004, 100);
    EXPECT_EQ(result.irqEntries, 0u);
    EXPECT_EQ(result.instructions, 2u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x1002);
}

TEST(CpuInterruptTest, irqWaitsForCliAndIsTakenAgainAfterRtiWhileHeld) {
    InterruptRig rig;
    rig.poke(0x1000, {kCli, kNop, kNop});
    rig.cpu.setIrqLine(true);
    // Ends the run right behind RTI. Without it the line, still held, would cause the next entry
    // within the same run and hide the state checked below.
    rig.cpu.setStopAfterRti(true);
    MachineResult result = rig.cpu.runMachine(100000, 100);
    // CLI (2), the NOP after it (2: CLI's own poll still saw I set), entry
    // (7), the handler's NOP (2), RTI (6)
    EXPECT_EQ(result.end, MachineEnd::ReturnFromInterrupt);
    EXPECT_EQ(result.irqEntries, 1u);
    // CLI, the NOP at $1001, the handler's NOP and RTI; the entry itself is not an instruction.
    EXPECT_EQ(result.instructions, 4u);
    EXPECT_EQ(rig.cpu.cycles(), 1019u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x1002);
    EXPECT_EQ(rig.cpu.registers().p & Cpu6510::kInterrupt, 0);
    // Still asserted: taken again before the NOP at $1002 (the I that RTI
    // pulls counts at once).
    result = rig.cpu.runMachine(100000, 100);
    EXPECT_EQ(result.irqEntries, 1u);
    // The main program made no progress: entry, handler and RTI ran, and PC is back at the address
    // it had before.
    EXPECT_EQ(rig.cpu.registers().pc, 0x1002);
    rig.cpu.setIrqLine(false);
    // A deadline one cycle ahead lets exactly one instruction start, here the NOP at $1002.
    result = rig.cpu.runMachine(rig.cpu.cycles() + 1, 100);
    EXPECT_EQ(result.irqEntries, 0u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x1003);
}

// When the interrupt poll before each instruction's last cycle takes an
// interrupt: the sequence starts at cycle 1000 at `at`; the lines are set
// before it runs (cycles relative to 1000). The handlers at $2000 (IRQ) and
// $3000 (NMI) loop on themselves with I set, so exactly one entry happens;
// `returnTo` is the address it pushed, `pushedI` the I flag in the pushed P.
struct PollCase {
    std::string name;
    std::uint16_t at;
    std::vector<std::uint8_t> code;
    std::uint8_t p;
    std::vector<std::uint8_t> stack;  // pulled by PLP / RTI, first byte first
    // A NOP occupies cycles 0 and 1. A line up from 0 is seen by its poll and the return address
    // is $1001; up from 1 it comes too late, the next NOP runs too, and the address is $1002.
    // Negative offsets mean the line was up before the sequence began.
    int irqFrom, irqUntil;            // the IRQ line's assertion (kNone: no IRQ / held)
    // The same border holds for NMI: an edge at 0 is taken after the first NOP, an edge at 1 after
    // the second.
    int nmiEdge;                      // kNone: no NMI
    std::uint16_t returnTo;
    bool pushedI;
};

// Far outside the offsets used in the table, which run from -9 to 3, so it cannot be mistaken for
// a real one.
constexpr int kNone = -1000;

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class PollTest : public ::testing::TestWithParam<PollCase> {};

// The pushed return address tells which instruction's poll caught the interrupt. A taken branch
// inside its page is the special case: BNE takes cycles 0 to 2, yet a line rising in cycle 1 is
// missed, so the NOP at $1002 runs as well and $1003 is pushed. LDA absolute shows that the poll
// remembers: a line up in cycle 2 and down again in 3 is still taken.
TEST_P(PollTest, interruptIsTakenAfterTheInstructionItsPollSaw) {
    const PollCase& c = GetParam();
    InterruptRig rig;
    rig.poke(0x2000, {0x4C, 0x00, 0x20});  // JMP $2000
    rig.poke(0x3000, {0x4C, 0x00, 0x30});  // JMP $3000
    rig.poke(c.at, c.code);
    rig.start(c.at, c.p);
    if (!c.stack.empty()) {
        CpuRegisters registers = rig.cpu.registers();
        // SP is lowered by the number of prepared bytes, so PLP or RTI brings it back to $FF. The
        // entry then pushes to $01FF, $01FE and $01FD in these cases as in the others. For RTI's
        // three bytes SP starts at $FC.
        registers.sp = static_cast<std::uint8_t>(0xFF - c.stack.size());
        rig.cpu.setRegisters(registers);
        // The first byte goes right above SP, where the first pull finds it: $01FD for three
        // bytes, $01FF for one.
        rig.poke(static_cast<std::uint16_t>(0x0100 + registers.sp + 1), c.stack);
    }
    const auto at = [](int offset) { return static_cast<std::uint64_t>(1000 + offset); };
    if (c.irqFrom != kNone) {
        // Line changes carry their own cycle, so a whole pattern can be laid down before the
        // processor starts.
        rig.cpu.setIrqLine(true, at(c.irqFrom));
        if (c.irqUntil != kNone) rig.cpu.setIrqLine(false, at(c.irqUntil));
    }
    if (c.nmiEdge != kNone) rig.cpu.setNmiLine(true, at(c.nmiEdge));
    // Twenty instructions, mostly three-cycle jumps, need about 70 cycles with the entry, so the
    // instruction limit ends the run before the deadline. Where it stops in the loop does not
    // matter, since each JMP leads back to its own address.
    const MachineResult result = rig.cpu.runMachine(at(100), 20);
    EXPECT_EQ(result.irqEntries + result.nmiEntries, 1u);
    EXPECT_EQ(rig.cpu.registers().pc, c.nmiEdge != kNone ? 0x3000 : 0x2000);
    EXPECT_EQ(rig.ram(0x01FF), c.returnTo >> 8);
    EXPECT_EQ(rig.ram(0x01FE), c.returnTo & 0xFF);
    EXPECT_EQ((rig.ram(0x01FD) & Cpu6510::kInterrupt) != 0, c.pushedI);
}

constexpr std::uint8_t kSei = 0x78, kPlp = 0x28, kLdaAbs = 0xAD, kBne = 0xD0, kBeq = 0xF0;
// Both values leave Z clear, so in the table BNE is the branch that is taken and BEQ the one that
// is not.
constexpr std::uint8_t kIClear = 0x20, kISet = 0x24;

// clang-format off
const PollCase kPollCases[] = {
    // name                                at      code                         p        stack               irq       nmi  returnTo pushedI
    {"cliRunsOneMoreInstruction",          0x1000, {kCli, kNop, kNop},          kISet,   {},                 0,  kNone,   kNone,  0x1002, false},
    {"seiStillTakesAWaitingIrqOnce",       0x1000, {kSei, kNop},                kIClear, {},                 0,  kNone,   kNone,  0x1001, true},
    {"plpSettingIStillTakesItOnce",        0x1000, {kPlp, kNop},                kIClear, {kISet},            0,  kNone,   kNone,  0x1001, true},
    {"plpClearingIRunsOneMore",            0x1000, {kPlp, kNop, kNop},          kISet,   {kIClear},          -9, kNone,   kNone,  0x1002, false},
    {"rtiClearingITakesItAtOnce",          0x1000, {kRti},                      kISet,   {kIClear, 0x00, 0x11}, -9, kNone, kNone, 0x1100, false},
    {"lineUpBySecondToLastCycle",          0x1000, {kNop, kNop},                kIClear, {},                 0,  kNone,   kNone,  0x1001, false},
    {"lineUpInTheLastCycle",               0x1000, {kNop, kNop, kNop},          kIClear, {},                 1,  kNone,   kNone,  0x1002, false},
    {"droppedInTheLastCycleStillTaken",    0x1000, {kLdaAbs, 0x0D, 0xDC, kNop}, kIClear, {},                 2,  3,    kNone,  0x1003, false},
    {"branchInItsPagePollsInCycleOne",     0x1000, {kBne, 0x00, kNop, kNop},    kIClear, {},                 1,  kNone,   kNone,  0x1003, false},
    {"branchInItsPageSeenInCycleOne",      0x1000, {kBne, 0x00, kNop},          kIClear, {},                 0,  kNone,   kNone,  0x1002, false},
    {"branchCrossingPagePollsNormally",    0x10FC, {kBne, 0x02},                kIClear, {},                 2,  kNone,   kNone,  0x1100, false},
    {"branchNotTakenPollsNormally",        0x1000, {kBeq, 0x10, kNop},          kIClear, {},                 0,  kNone,   kNone,  0x1002, false},
    {"nmiEdgeInTheLastCycleWaitsOne",      0x1000, {kNop, kNop, kNop},          kISet,   {},                 kNone, kNone,   1,   0x1002, true},
    {"nmiEdgeBySecondToLastCycle",         0x1000, {kNop, kNop},                kISet,   {},                 kNone, kNone,   0,   0x1001, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sequences, PollTest, ::testing::ValuesIn(kPollCases),
                         [](const auto& test) { return test.param.name; });

TEST(CpuInterruptTest, nmiIsEdgeTriggeredAndIgnoresI) {
    InterruptRig rig;
    rig.cpu.setStopAfterRti(true);
    rig.cpu.setNmiLine(true);
    MachineResult result = rig.cpu.runMachine(100000, 100);
    EXPECT_EQ(result.nmiEntries, 1u);
    EXPECT_EQ(result.end, MachineEnd::ReturnFromInterrupt);
    EXPECT_EQ(rig.cpu.registers().pc, 0x1000);
    EXPECT_EQ(rig.ram(0x01FD), 0x24);  // the status before the entry, B clear
    // Held asserted: no second NMI.
    rig.cpu.setNmiLine(true);
    // Four cycles are room for the NOPs at $1000 and $1001; a level-triggered input would have
    // entered the handler instead.
    result = rig.cpu.runMachine(rig.cpu.cycles() + 4, 100);
    EXPECT_EQ(result.nmiEntries, 0u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x1002);
    // Released and asserted again: a new one.
    rig.cpu.setNmiLine(false);
    rig.cpu.setNmiLine(true);
    // One cycle of room is enough: the entry starts before the deadline and is completed, and the
    // handler does not begin.
    result = rig.cpu.runMachine(rig.cpu.cycles() + 1, 100);
    EXPECT_EQ(result.nmiEntries, 1u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x3000);
}

TEST(CpuInterruptTest, nmiComesBeforeIrq) {
    InterruptRig rig;
    rig.start(0x1000, 0x20);
    rig.cpu.setIrqLine(true);
    rig.cpu.setNmiLine(true);
    const MachineResult result = rig.cpu.runMachine(1001, 100);
    EXPECT_EQ(result.nmiEntries, 1u);
    EXPECT_EQ(result.irqEntries, 0u);  // the NMI entry set I
    EXPECT_EQ(rig.cpu.registers().pc, 0x3000);
}

TEST(CpuInterruptTest, brkPushesTheAddressAfterItsPaddingByteWithBSet) {
    InterruptRig rig;
    rig.poke(0x1000, {0x00, 0xFF});
    rig.start(0x1000, 0x20);
    // BRK goes through the same vector as IRQ, but counts as an instruction.
    EXPECT_EQ(rig.runOne(), 7u);
    const CpuRegisters r = rig.cpu.registers();
    EXPECT_EQ(r.pc, 0x2000);
    EXPECT_EQ(r.p & Cpu6510::kInterrupt, Cpu6510::kInterrupt);
    EXPECT_EQ(r.p & Cpu6510::kBreak, 0);  // B is no flag of the register
    EXPECT_EQ(rig.ram(0x01FF), 0x10);
    // The opcode is at $1000 and the padding byte at $1001, so the pushed address is $1002.
    EXPECT_EQ(rig.ram(0x01FE), 0x02);
    EXPECT_EQ(rig.ram(0x01FD), 0x20 | Cpu6510::kBreak);
    // RTI returns behind the padding byte with the old status.
    EXPECT_EQ(rig.runOne(), 2u);  // the handler's NOP
    EXPECT_EQ(rig.runOne(), 6u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x1002);
    // The pulled byte was $30; B is dropped on the way into the register.
    EXPECT_EQ(rig.cpu.registers().p, 0x20);
}

TEST(CpuInterruptTest, vectorsAreReadThroughTheBanking) {
    InterruptRig rig;
    rig.memory.ram()[1] = 0x37;  // KERNAL in: the vector of the I/O image's ROM area
    rig.memory.updateBanking();
    // RAM at $FFFE still holds the rig's $2000. A vector fetched from the wrong image would show
    // up as that PC instead of $FF48.
    rig.memory.ioImage()[0xFFFE] = 0x48;
    rig.memory.ioImage()[0xFFFF] = 0xFF;
    rig.start(0x1000, 0x20);
    rig.cpu.setIrqLine(true);
    rig.cpu.runMachine(1001, 100);
    EXPECT_EQ(rig.cpu.registers().pc, 0xFF48);
    // Code in that ROM area runs (no return as in a routine call).
    rig.memory.ioImage()[0xFF48] = 0xA9;  // LDA #$77
    rig.memory.ioImage()[0xFF49] = 0x77;
    // The line is still asserted, but the entry set I, so the two cycles belong to the LDA alone.
    EXPECT_EQ(rig.runOne(), 2u);
    EXPECT_EQ(rig.cpu.registers().a, 0x77);
}

// The first PHA writes $0100 and takes SP from $00 to $FF, the second writes $01FF and leaves $FE.
// The two pulls walk the same way back.
TEST(CpuMachineTest, stackWrapsInPageOne) {
    MachineRig rig;
    rig.poke(0x1000, {0x48, 0x48, 0x68, 0x68});  // PHA PHA PLA PLA
    CpuRegisters registers;
    registers.pc = 0x1000;
    registers.a = 0x99;
    registers.sp = 0x00;
    rig.cpu.setRegisters(registers);
    rig.cpu.runMachine(~std::uint64_t{0}, 2);
    EXPECT_EQ(rig.ram(0x0100), 0x99);
    EXPECT_EQ(rig.ram(0x01FF), 0x99);
    EXPECT_EQ(rig.cpu.registers().sp, 0xFE);
    rig.cpu.runMachine(~std::uint64_t{0}, 2);
    EXPECT_EQ(rig.cpu.registers().sp, 0x00);
}

TEST(CpuMachineTest, runStopsAtTheFirstBoundaryAtOrPastTheDeadline) {
    MachineRig rig;
    rig.poke(0x1000, {0xAD, 0x00, 0x30, 0xAD, 0x00, 0x30, kNop});  // LDA abs (4), LDA abs (4)
    // The first LDA ends at 1004, one short of the deadline, so the second one starts and is
    // completed at 1008.
    MachineResult result = rig.cpu.runMachine(1005, 100);
    EXPECT_EQ(result.end, MachineEnd::Deadline);
    EXPECT_EQ(result.instructions, 2u);
    EXPECT_EQ(rig.cpu.cycles(), 1008u);
    // A deadline equal to the current cycle has been reached already: nothing runs and PC stays on
    // the NOP.
    result = rig.cpu.runMachine(1008, 100);
    EXPECT_EQ(result.instructions, 0u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x1006);
}

TEST(CpuMachineTest, programCounterWrapsPastFfff) {
    MachineRig rig;
    rig.memory.ram()[1] = 0x34;  // all RAM
    rig.memory.updateBanking();
    rig.poke(0xFFFF, {kNop});
    rig.poke(0x0000, {kNop});
    rig.start(0xFFFF);
    rig.runOne();
    EXPECT_EQ(rig.cpu.registers().pc, 0x0000);
}

// --- devices ------------------------------------------------------------------

struct DeviceRig : MachineRig {
    RecordingDevices devices;
    DeviceRig() {
        // The memory is given the address of a member, so a rig must stay where it was
        // constructed.
        memory.setMachineDevices(&devices);
        devices.cpu = &cpu;
    }
};

// STA fills cycles 1000 to 1003 and writes in 1003; LDA fills 1004 to 1007 and reads in 1007.
TEST(CpuDeviceTest, deviceAccessesHappenInTheLastCycle) {
    DeviceRig rig;
    rig.poke(0x1000, {0x8D, 0x20, 0xD0, 0xAD, 0x0D, 0xDC, 0x8D, 0x00, 0xDD});  // STA $D020, LDA $DC0D, STA $DD00
    rig.cpu.runMachine(~std::uint64_t{0}, 3);
    ASSERT_EQ(rig.devices.accesses.size(), 3u);
    EXPECT_TRUE(rig.devices.accesses[0].write);
    EXPECT_EQ(rig.devices.accesses[0].address, 0xD020);
    EXPECT_EQ(rig.devices.accesses[0].cycle, 1003u);
    EXPECT_FALSE(rig.devices.accesses[1].write);
    EXPECT_EQ(rig.devices.accesses[1].address, 0xDC0D);
    EXPECT_EQ(rig.devices.accesses[1].cycle, 1007u);
    EXPECT_EQ(rig.devices.accesses[2].address, 0xDD00);
    EXPECT_EQ(rig.cpu.registers().a, 0x5A);
}

// After three fetch cycles the read falls in 1003, the write of the unchanged $81 in 1004 and the
// result $82 in 1005. A register that reacts to writes sees both.
TEST(CpuDeviceTest, readModifyWriteWritesTheOldValueFirst) {
    DeviceRig rig;
    rig.devices.answer = 0x81;
    rig.poke(0x1000, {0xEE, 0x19, 0xD0});  // INC $D019 (6 cycles)
    rig.runOne();
    ASSERT_EQ(rig.devices.accesses.size(), 3u);
    EXPECT_FALSE(rig.devices.accesses[0].write);
    EXPECT_EQ(rig.devices.accesses[0].cycle, 1003u);
    EXPECT_TRUE(rig.devices.accesses[1].write);
    EXPECT_EQ(rig.devices.accesses[1].value, 0x81);
    EXPECT_EQ(rig.devices.accesses[1].cycle, 1004u);
    EXPECT_EQ(rig.devices.accesses[2].value, 0x82);
    EXPECT_EQ(rig.devices.accesses[2].cycle, 1005u);
}

// Without a crossing the read would fall in the fourth cycle, 1003; the extra cycle moves it to
// 1004.
TEST(CpuDeviceTest, pageCrossingCycleComesBeforeTheRead) {
    DeviceRig rig;
    rig.poke(0x1000, {0xBD, 0xFF, 0xDB});  // LDA $DBFF,X with X = 1: $DC00, 5 cycles
    CpuRegisters registers;
    registers.pc = 0x1000;
    registers.x = 1;
    rig.cpu.setRegisters(registers);
    EXPECT_EQ(rig.runOne(), 5u);
    ASSERT_EQ(rig.devices.accesses.size(), 1u);
    EXPECT_EQ(rig.devices.accesses[0].address, 0xDC00);
    EXPECT_EQ(rig.devices.accesses[0].cycle, 1004u);
}

// The addresses sit at the edges of the forwarded pages: $D3FF, $DCFF and $DDFF are the last bytes
// inside, $D400 and $DE00 the first ones behind.
TEST(CpuDeviceTest, onlyVicAndCiaPagesWithIoMappedInReachTheDevices) {
    DeviceRig rig;
    // STA $D3FF, $D400 (SID), $D800 (colour RAM), $DE00, $DCFF, $DDFF
    rig.poke(0x1000, {0x8D, 0xFF, 0xD3, 0x8D, 0x00, 0xD4, 0x8D, 0x00, 0xD8, 0x8D, 0x00, 0xDE, 0x8D, 0xFF, 0xDC, 0x8D,
                      0xFF, 0xDD});
    CpuRegisters registers;
    registers.pc = 0x1000;
    registers.a = 0x0F;
    rig.cpu.setRegisters(registers);
    rig.cpu.runMachine(~std::uint64_t{0}, 6);
    ASSERT_EQ(rig.devices.accesses.size(), 3u);
    EXPECT_EQ(rig.devices.accesses[0].address, 0xD3FF);
    EXPECT_EQ(rig.devices.accesses[1].address, 0xDCFF);
    EXPECT_EQ(rig.devices.accesses[2].address, 0xDDFF);
    // SID and colour RAM stores skip the devices and end up in the I/O image.
    EXPECT_EQ(rig.io(0xD400), 0x0F);
    EXPECT_EQ(rig.io(0xD800), 0x0F);
    // I/O switched out: RAM.
    rig.devices.accesses.clear();
    rig.memory.ram()[1] = 0x34;
    rig.memory.updateBanking();
    rig.poke(0x1000, {0x8D, 0x20, 0xD0});
    rig.start(0x1000);
    rig.runOne();
    EXPECT_TRUE(rig.devices.accesses.empty());
}

TEST(CpuMachineTest, sidWritesAreCounted) {
    MachineRig rig;
    rig.poke(0x1000, {0x8D, 0x04, 0xD4, 0x8D, 0x1F, 0xD5, 0x8D, 0x00, 0xD8});  // STA $D404, $D51F, $D800
    // The test looks at the increase, so the counter need not start from zero.
    const std::uint32_t before = rig.memory.sidWriteCount();
    rig.cpu.runMachine(~std::uint64_t{0}, 3);
    // $D51F is a mirror of the SID area and counts like $D404; $D800 is colour RAM and does not.
    EXPECT_EQ(rig.memory.sidWriteCount() - before, 2u);
}

TEST(CpuDeviceTest, aDeviceCanEndTheRunEarly) {
    DeviceRig rig;
    // The store writes in cycle 1003 and ends at 1004, which is then the new deadline. The run
    // reports Deadline far short of the requested 2000, and the NOPs are not reached.
    rig.devices.stopCycleOnWrite = 1004;
    rig.poke(0x1000, {0x8D, 0x20, 0xD0, kNop, kNop});
    const MachineResult result = rig.cpu.runMachine(2000, 100);
    EXPECT_EQ(result.end, MachineEnd::Deadline);
    EXPECT_EQ(result.instructions, 1u);
    EXPECT_EQ(rig.cpu.cycles(), 1004u);
}

TEST(CpuDeviceTest, aDeviceCanRaiseIrqDuringAnInstruction) {
    struct IrqOnWrite : MachineDevices {
        Cpu6510* cpu = nullptr;
        std::uint8_t read(std::uint16_t, std::uint64_t) override { return 0; }
        // No cycle is given here, unlike in the poll cases, and the interrupt is expected directly
        // after this same store.
        void write(std::uint16_t, std::uint8_t, std::uint64_t) override { cpu->setIrqLine(true); }
    };
    InterruptRig rig;
    IrqOnWrite devices;
    devices.cpu = &rig.cpu;
    rig.memory.setMachineDevices(&devices);
    rig.poke(0x1000, {0x8D, 0x1A, 0xD0, kNop});  // STA $D01A
    rig.memory.ram()[1] = 0x35;
    rig.memory.updateBanking();
    rig.start(0x1000, 0x20);
    // Four cycles for STA and seven for the entry make 1011, so the run ends before the handler's
    // first instruction.
    const MachineResult result = rig.cpu.runMachine(1011, 100);
    EXPECT_EQ(result.instructions, 1u);
    EXPECT_EQ(result.irqEntries, 1u);
    EXPECT_EQ(rig.cpu.registers().pc, 0x2000);
    EXPECT_EQ(rig.ram(0x01FE), 0x03);  // return to the NOP
}

}  // namespace
