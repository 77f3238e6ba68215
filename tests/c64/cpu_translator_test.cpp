// Translated routine calls against the interpreter: random programs, run
// on two identical machines, must leave identical machines behind after
// every call, also when they store into their own code and when their code
// is changed between calls from outside.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "c64/routine_translator.h"
#include "cpu_test_support.h"
#include "translator_compare.h"

using namespace resonote;

namespace {

// Mostly the documented opcodes that players use, with few returns so that
// the programs run on; the rest of the opcode space now and then.
template <typename Random>
std::uint8_t randomOpcode(Random& random) {
    static constexpr std::array<std::uint8_t, 96> kCommon = {
        0xA9, 0xA5, 0xB5, 0xAD, 0xBD, 0xB9, 0xB1, 0xA1, 0xA2, 0xA6, 0xB6, 0xAE, 0xBE, 0xA0, 0xA4, 0xB4,
        0xAC, 0xBC, 0x85, 0x95, 0x8D, 0x9D, 0x99, 0x91, 0x81, 0x86, 0x96, 0x8E, 0x84, 0x94, 0x8C, 0xAA,
        0xA8, 0x8A, 0x98, 0xBA, 0x9A, 0xE8, 0xC8, 0xCA, 0x88, 0x09, 0x05, 0x1D, 0x29, 0x25, 0x39, 0x49,
        0x45, 0x59, 0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x71, 0xE9, 0xE5, 0xFD, 0xF1, 0xC9, 0xC5, 0xDD,
        0xD1, 0xE0, 0xE4, 0xC0, 0xCC, 0x24, 0x2C, 0x0A, 0x06, 0x1E, 0x4A, 0x56, 0x2A, 0x2E, 0x6A, 0x76,
        0xE6, 0xFE, 0xC6, 0xDE, 0x18, 0x38, 0xB8, 0xD8, 0x48, 0x68, 0x08, 0x28, 0x10, 0xD0, 0xF0, 0x90,
    };
    static constexpr std::array<std::uint8_t, 12> kControl = {0xB0, 0x30, 0x50, 0x70, 0x4C, 0x20,
                                                              0x60, 0x40, 0x6C, 0xF8, 0x78, 0x58};
    const unsigned pick = random() % 100;
    if (pick < 85) return kCommon[random() % kCommon.size()];
    if (pick < 95) return kControl[random() % kControl.size()];
    return static_cast<std::uint8_t>(random());
}

struct TwoMachines {
    C64Rig interpreted;
    C64Rig translated;

    TwoMachines() {
        interpreted.cpu.setTranslation(false);
        translated.cpu.setTranslation(true);
    }

    void copyRam() { std::memcpy(translated.memory.ram(), interpreted.memory.ram(), C64Memory::kImageSize); }
};

// Code in one area, pointers and targets pointing into it: stores land in
// the code now and then (patched operands, patched opcodes).
template <typename Random>
void fillProgram(Random& random, std::uint8_t* ram, std::uint16_t codeStart, unsigned codeSize) {
    for (std::uint32_t i = 0; i < C64Memory::kImageSize; ++i) ram[i] = static_cast<std::uint8_t>(random());
    std::uint32_t pc = codeStart;
    while (pc < codeStart + codeSize) {
        const std::uint8_t opcode = randomOpcode(random);
        ram[pc & 0xFFFF] = opcode;
        // Absolute operands mostly inside the code area or on the stack page.
        const unsigned where = random() % 4;
        const auto target = static_cast<std::uint16_t>(where == 0   ? codeStart + random() % codeSize
                                                       : where == 1 ? 0x0100 + random() % 256
                                                                    : random());
        ram[(pc + 1) & 0xFFFF] = static_cast<std::uint8_t>(where == 3 ? random() % 256 : target & 0xFF);
        ram[(pc + 2) & 0xFFFF] = static_cast<std::uint8_t>(target >> 8);
        // Branch offsets small, so that loops form.
        if ((opcode & 0x1F) == 0x10)
            ram[(pc + 1) & 0xFFFF] = static_cast<std::uint8_t>(static_cast<int>(random() % 40) - 30);
        pc += 1 + random() % 3;
    }
    // Pointers in page 0 into the code area.
    for (unsigned zp = 0; zp < 256; zp += 2) {
        if (random() % 2 != 0) continue;
        const auto target = static_cast<std::uint16_t>(codeStart + random() % codeSize);
        ram[zp] = static_cast<std::uint8_t>(target);
        ram[zp + 1] = static_cast<std::uint8_t>(target >> 8);
    }
}

// SEED and RUNS in the environment run another sample, for a longer search.
std::uint32_t environmentNumber(const char* name, std::uint32_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : otherwise;
}

// The first sample found most faults; the second found a push to $0001 (which
// changes the byte but not the banking) followed by a jump into ROM.
class CpuTranslatorTest : public ::testing::TestWithParam<std::pair<std::uint32_t, int>> {};

TEST_P(CpuTranslatorTest, randomProgramsLeaveWhatTheInterpreterLeaves) {
    if (!RoutineTranslator::available()) GTEST_SKIP() << "no translator on this host";
    std::mt19937 engine(environmentNumber("SEED", GetParam().first));
    auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    const auto runs = static_cast<int>(environmentNumber("RUNS", static_cast<std::uint32_t>(GetParam().second)));
    TwoMachines machines;
    ASSERT_TRUE(machines.translated.cpu.translation());
    for (int run = 0; run < runs; ++run) {
        const auto codeStart = static_cast<std::uint16_t>(random() % 4 == 0 ? random() : 0x0800 + random() % 0x8000);
        const unsigned codeSize = 64 + random() % 1024;
        fillProgram(random, machines.interpreted.memory.ram(), codeStart, codeSize);
        machines.copyRam();
        const std::uint32_t limit = random() % 3 == 0 ? 1 + random() % 200 : 1 + random() % 20000;
        machines.interpreted.cpu.setInstructionLimit(limit);
        machines.translated.cpu.setInstructionLimit(limit);
        // Several calls on the same memory, the way a tune's play routine
        // is called frame after frame; now and then the memory is changed
        // from outside between calls.
        for (int call = 0; call < 6; ++call) {
            if (call > 0 && random() % 3 == 0) {
                for (int k = 0; k < 4; ++k) {
                    const auto at = static_cast<std::uint16_t>(codeStart + random() % codeSize);
                    const auto value = static_cast<std::uint8_t>(random());
                    machines.interpreted.memory.ram()[at] = value;
                    machines.translated.memory.ram()[at] = value;
                }
            }
            const auto address = static_cast<std::uint16_t>(call < 3 ? codeStart + random() % 16 : random());
            const auto port = static_cast<std::uint8_t>(random() % 2 == 0 ? 0x37 - random() % 3 : random());
            const auto a = static_cast<std::uint8_t>(random());
            const auto x = static_cast<std::uint8_t>(random());
            const auto y = static_cast<std::uint8_t>(random());
            const RoutineResult ir = machines.interpreted.cpu.runRoutine(address, port, a, x, y);
            const RoutineResult tr = machines.translated.cpu.runRoutine(address, port, a, x, y);
            ASSERT_TRUE(sameCallOutcome(machines.interpreted.memory, machines.interpreted.cpu, ir,
                                        machines.translated.memory, machines.translated.cpu, tr))
                << "run " << run << " call " << call << " at " << address << " limit " << limit;
        }
    }
    const TranslatorStats& stats = machines.translated.cpu.translator()->stats();
    std::printf("blocks %llu stepped %llu codeWriteExits %llu invalidated %llu outside %llu live %llu flushes %llu\n",
                (unsigned long long)stats.blocksTranslated, (unsigned long long)stats.steppedInstructions,
                (unsigned long long)stats.codeWriteExits, (unsigned long long)stats.invalidatedBlocks,
                (unsigned long long)stats.outsideChanges, (unsigned long long)stats.liveOperands,
                (unsigned long long)stats.flushes);
    EXPECT_GT(stats.blocksTranslated, 0u);
    EXPECT_GT(stats.invalidatedBlocks, 0u);
    EXPECT_GT(stats.codeWriteExits, 0u);
    // The block table filled up and everything was dropped on the way.
    if (runs >= 250) {
        EXPECT_GT(stats.flushes, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, CpuTranslatorTest,
                         ::testing::Values(std::make_pair(0x7A51u, 400), std::make_pair(50u, 250)));

// Generated code lives in pages that are never writable and executable at
// once.
TEST(CpuTranslatorCode, noMappingIsWritableAndExecutable) {
    if (!RoutineTranslator::available()) GTEST_SKIP() << "no translator on this host";
    C64Rig rig;
    rig.cpu.setTranslation(true);
    rig.poke(0x1000, {0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0x60});  // LDX #5; DEX; BNE; RTS
    ASSERT_EQ(rig.run(0x1000).end, RoutineEnd::Returned);
    ASSERT_GT(rig.cpu.translator()->stats().blocksTranslated, 0u);
    std::ifstream maps("/proc/self/maps");
    if (!maps) GTEST_SKIP() << "no /proc/self/maps";
    std::string line;
    bool codeSeen = false;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        EXPECT_FALSE(permissions.size() >= 3 && permissions[1] == 'w' && permissions[2] == 'x') << line;
        if (line.find("resonote-code") != std::string::npos && permissions[2] == 'x') codeSeen = true;
    }
    EXPECT_TRUE(codeSeen);
}

// An opcode that the code rewrites on every call is interpreted after a few
// rewrites: the stores into it stop leaving the translated code, and the
// calls go on leaving what the interpreter leaves.
TEST(CpuTranslatorOpcodeRewrites, anOpcodeFlippedOnEveryCallIsInterpretedAfterAFewFlips) {
    if (!RoutineTranslator::available()) GTEST_SKIP() << "no translator on this host";
    // LDA $1014; EOR #$22; STA $1014 (INX <-> DEX); LDX #0; LDY #4;
    // loop: JSR $1014; DEY; BNE loop; RTS; BRK; $1014: INX; RTS
    const std::vector<std::uint8_t> code{0xAD, 0x14, 0x10, 0x49, 0x22, 0x8D, 0x14, 0x10, 0xA2, 0x00, 0xA0,
                                         0x04, 0x20, 0x14, 0x10, 0x88, 0xD0, 0xFA, 0x60, 0x00, 0xE8, 0x60};
    TwoMachines machines;
    machines.interpreted.poke(0x1000, code);
    machines.translated.poke(0x1000, code);
    std::uint64_t exitsAfterTen = 0;
    for (int call = 0; call < 100; ++call) {
        const RoutineResult expected = machines.interpreted.run(0x1000);
        const RoutineResult actual = machines.translated.run(0x1000);
        ASSERT_TRUE(sameCallOutcome(machines.interpreted.memory, machines.interpreted.cpu, expected,
                                    machines.translated.memory, machines.translated.cpu, actual))
            << "call " << call;
        if (call == 9) exitsAfterTen = machines.translated.cpu.translator()->stats().codeWriteExits;
    }
    const TranslatorStats& stats = machines.translated.cpu.translator()->stats();
    EXPECT_EQ(stats.interpretedOpcodes, 1u);
    EXPECT_LE(exitsAfterTen, RoutineTranslator::kOpcodeRewritesBeforeInterpreting + 1u);
    EXPECT_EQ(stats.codeWriteExits, exitsAfterTen);
}

// Returns that do not come back to their call, run translated and
// interpreted from the same state, three times with different registers.
struct ReturnCase {
    const char* name;
    std::vector<std::uint8_t> code;  // at $1000
};

class CpuTranslatorReturns : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(CpuTranslatorReturns, leaveWhatTheInterpreterLeaves) {
    if (!RoutineTranslator::available()) GTEST_SKIP() << "no translator on this host";
    const ReturnCase& c = GetParam();
    TwoMachines machines;
    machines.interpreted.poke(0x1000, c.code);
    machines.translated.poke(0x1000, c.code);
    for (std::uint8_t call = 0; call < 3; ++call) {
        const auto a = static_cast<std::uint8_t>(0x40 * call);
        const auto x = static_cast<std::uint8_t>(0x20 + call);
        const RoutineResult ir = machines.interpreted.cpu.runRoutine(0x1000, 0x37, a, x, call);
        const RoutineResult tr = machines.translated.cpu.runRoutine(0x1000, 0x37, a, x, call);
        ASSERT_TRUE(sameCallOutcome(machines.interpreted.memory, machines.interpreted.cpu, ir,
                                    machines.translated.memory, machines.translated.cpu, tr))
            << c.name << " call " << int{call};
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Programs, CpuTranslatorReturns,
    ::testing::Values(
        // JSR $1007; LDY #1; RTS; $1007: JSR $100D; LDX #2; RTS; $100D: PLA; PLA; RTS
        // (the innermost RTS returns to the outer call's return address)
        ReturnCase{"PlaPlaRts", {0x20, 0x07, 0x10, 0xA0, 0x01, 0x60, 0x00, 0x20, 0x0D, 0x10, 0xA2, 0x02, 0x60,
                                 0x68, 0x68, 0x60}},
        // $1000: JSR $1004; RTS; $1004: INX; BNE $1000: calls that never
        // return, until the stack leaves page 1
        ReturnCase{"JsrThenJmpAway", {0x20, 0x04, 0x10, 0x60, 0xE8, 0xD0, 0xF9}},
        // LDA #$10; PHA; LDA #$09; PHA; RTS; BRK; BRK; BRK; $100A: LDX #5; RTS
        ReturnCase{"RtsToAPushedAddress", {0xA9, 0x10, 0x48, 0xA9, 0x09, 0x48, 0x60, 0x00, 0x00, 0x00, 0xA2, 0x05,
                                           0x60}},
        // LDX #100; JSR $1006; RTS; $1006: DEX; BEQ $100C; JSR $1006; $100C: RTS
        // (100 nested calls, all returning)
        ReturnCase{"DeepRecursion", {0xA2, 0x64, 0x20, 0x06, 0x10, 0x60, 0xCA, 0xF0, 0x03, 0x20, 0x06, 0x10, 0x60}},
        // JSR $1007; LDX #1; RTS; BRK; BRK; $1007: INC $1004; TSX; TXS; RTS
        // (the call patches the operand of the instruction it returns to)
        ReturnCase{"CallPatchesItsReturn", {0x20, 0x07, 0x10, 0xA2, 0x01, 0x60, 0x00, 0xEE, 0x04, 0x10, 0xBA, 0x9A,
                                            0x60}},
        // JSR $1004; RTS; $1004: LDX #$FF; TXS; RTS (SP put back before returning)
        ReturnCase{"StackReset", {0x20, 0x04, 0x10, 0x60, 0xA2, 0xFF, 0x9A, 0x60}},
        // JSR $1004; RTS; $1004: RTI
        ReturnCase{"RtiFromACall", {0x20, 0x04, 0x10, 0x60, 0x40}}),
    [](const ::testing::TestParamInfo<ReturnCase>& param) { return std::string(param.param.name); });
// clang-format on

// By default a processor interprets until its calls have run enough
// instructions, then translates, and gives the translator up for good when
// the code rewrites its own opcodes on most calls. Whichever way a call
// runs, it leaves what the interpreter leaves.
struct AutomaticCase {
    const char* name;
    std::vector<std::uint8_t> code;  // at $1000
    bool translatedInTheEnd;
};

class CpuAutomaticTranslation : public ::testing::TestWithParam<AutomaticCase> {};

TEST_P(CpuAutomaticTranslation, handsOverAtCallBoundariesWithTheSameResults) {
    if (!RoutineTranslator::available()) GTEST_SKIP() << "no translator on this host";
    const AutomaticCase& c = GetParam();
    C64Rig reference;
    reference.cpu.setTranslation(false);
    C64Rig automatic;
    EXPECT_FALSE(automatic.cpu.translation());
    reference.poke(0x1000, c.code);
    automatic.poke(0x1000, c.code);

    std::uint64_t instructions = 0;
    bool translatedOnce = false;
    // Enough calls to start the translator and to review it twice.
    while (instructions < Cpu6510::kInstructionsBeforeTranslation + 3000 * Cpu6510::kReviewCalls) {
        const RoutineResult expected = reference.run(0x1000);
        const RoutineResult actual = automatic.run(0x1000);
        ASSERT_TRUE(sameCallOutcome(reference.memory, reference.cpu, expected, automatic.memory, automatic.cpu, actual))
            << c.name << " after " << instructions << " instructions";
        if (instructions + expected.instructions < Cpu6510::kInstructionsBeforeTranslation) {
            ASSERT_FALSE(automatic.cpu.translation()) << c.name;
        }
        translatedOnce = translatedOnce || automatic.cpu.translation();
        instructions += expected.instructions;
    }
    EXPECT_TRUE(translatedOnce) << c.name;
    EXPECT_EQ(automatic.cpu.translation(), c.translatedInTheEnd) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CpuAutomaticTranslation,
    ::testing::Values(
        // LDX #0; loop: LDA $1100,X; ADC #1; STA $1100,X; INX; BNE loop; RTS
        AutomaticCase{
            "a table walk", {0xA2, 0x00, 0xBD, 0x00, 0x11, 0x69, 0x01, 0x9D, 0x00, 0x11, 0xE8, 0xD0, 0xF5, 0x60}, true},
        // Flips the opcode at $1014 between INX ($E8) and DEX ($CA) on every
        // call, then runs it, the way some players switch a slide's
        // direction: LDA $1014; EOR #$22; STA $1014; LDX #0; LDY #0;
        // loop: JSR $1014; DEY; BNE loop; RTS; BRK; $1014: INX; RTS
        AutomaticCase{"an opcode flipped on every call",
                      {0xAD, 0x14, 0x10, 0x49, 0x22, 0x8D, 0x14, 0x10, 0xA2, 0x00, 0xA0,
                       0x00, 0x20, 0x14, 0x10, 0x88, 0xD0, 0xFA, 0x60, 0x00, 0xE8, 0x60},
                      false}),
    [](const ::testing::TestParamInfo<AutomaticCase>& param) { return param.index == 0 ? "TableWalk" : "OpcodeFlip"; });

}  // namespace
