// Cpu6510 instruction groups: each case runs a few bytes at $1000 ending in
// RTS and checks registers, the packed status and memory afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cpu_test_support.h"

using namespace resonote;

namespace {

// Masks to be ORed together in the expected-status column of the tables. Bit 5 has no name here,
// although the packed status carries it: with C and D set, PHP pushes $20 + $08 + $01 = $29, as
// the phpStoresPAsIs row expects.
constexpr std::uint8_t C = Cpu6510::kCarry, Z = Cpu6510::kZero, I = Cpu6510::kInterrupt, D = Cpu6510::kDecimal,
                       V = Cpu6510::kOverflow, N = Cpu6510::kNegative;
// Opcodes written by name inside the byte lists. A routine starts with carry and decimal clear, so
// a row that needs either one has to set it first. SBC shows why: without SEC it subtracts one
// more, so sbcWithBorrowIn gets $00 - $00 - 1 = $FF. The table rows leave out the closing RTS,
// while the branch tests below spell it out.
constexpr std::uint8_t RTS = 0x60, SEC = 0x38, SED = 0xF8;

// Holds no state of its own; the row arrives through GetParam(). A new table needs its own
// INSTANTIATE_TEST_SUITE_P line below, because its rows do not run without one.
class InstructionTest : public ::testing::TestWithParam<RoutineCase> {};

// One body serves all four tables, so a failure is told apart by suite prefix and row name, as in
// Alu/InstructionTest.registersFlagsAndMemory/sbcBorrow.
TEST_P(InstructionTest, registersFlagsAndMemory) { expectRoutineCase(GetParam()); }

// clang-format off
const RoutineCase kLoadStoreCases[] = {
    {"ldaImmZero",        {0xA9, 0x00},             9, 0, 0, {},                         0x00, 0, 0, Z, {}},
    {"ldaImmNegative",    {0xA9, 0x80},             0, 0, 0, {},                         0x80, 0, 0, N, {}},
    {"ldxImm",            {0xA2, 0x7F},             0, 0, 0, {},                         0, 0x7F, 0, 0, {}},
    {"ldyImm",            {0xA0, 0xFF},             0, 0, 0, {},                         0, 0, 0xFF, N, {}},
    {"ldaZp",             {0xA5, 0x40},             0, 0, 0, {{0x40, 0x12}},             0x12, 0, 0, 0, {}},
    {"ldaZpXWrapsInPage0",{0xB5, 0xFF},             0, 2, 0, {{0x01, 0x07}, {0x101, 9}}, 0x07, 2, 0, 0, {}},
    {"ldxZpYWraps",       {0xB6, 0xF0},             0, 0, 0x20, {{0x10, 0x33}},          0, 0x33, 0x20, 0, {}},
    {"ldaAbs",            {0xAD, 0x34, 0x12},       0, 0, 0, {{0x1234, 0x56}},           0x56, 0, 0, 0, {}},
    {"ldaAbsXCrossesPage",{0xBD, 0xFF, 0x20},       0, 1, 0, {{0x2100, 0x99}},           0x99, 1, 0, N, {}},
    {"ldaAbsYWrapsAt64K", {0xB9, 0xFF, 0xFF},       0, 0, 2, {{0x0001, 0x07}},           0x07, 0, 2, 0, {}},
    {"ldaIzxPointerWraps",{0xA1, 0xFE},             0, 1, 0, {{0xFF, 0x00}, {0x00, 0x30}, {0x3000, 0x42}}, 0x42, 1, 0, 0, {}},
    {"ldaIzyAddsY",       {0xB1, 0x20},             0, 0, 0x10, {{0x20, 0xF8}, {0x21, 0x30}, {0x3108, 0x5A}}, 0x5A, 0, 0x10, 0, {}},
    {"ldaIzyPointerAtFF", {0xB1, 0xFF},             0, 0, 0, {{0xFF, 0x00}, {0x00, 0x40}, {0x4000, 0x01}}, 0x01, 0, 0, 0, {}},
    {"ldyAbsX",           {0xBC, 0x00, 0x30},       0, 5, 0, {{0x3005, 0x80}},           0, 5, 0x80, N, {}},
    {"ldxAbsY",           {0xBE, 0x00, 0x30},       0, 0, 6, {{0x3006, 0x00}},           0, 0, 6, Z, {}},
    {"staZpX",            {0x95, 0x80},             0x11, 0x90, 0, {},                   0x11, 0x90, 0, 0, {{0x10, 0x11}}},
    {"staIzy",            {0x91, 0x40},             0x22, 0, 3, {{0x40, 0x00}, {0x41, 0x50}}, 0x22, 0, 3, 0, {{0x5003, 0x22}}},
    {"staIzx",            {0x81, 0x40},             0x23, 2, 0, {{0x42, 0x10}, {0x43, 0x50}}, 0x23, 2, 0, 0, {{0x5010, 0x23}}},
    {"staAbsY",           {0x99, 0xF0, 0x50},       0x24, 0, 0x20, {},                   0x24, 0, 0x20, 0, {{0x5110, 0x24}}},
    {"stxZpY",            {0x96, 0x10},             0, 0x33, 0x05, {},                   0, 0x33, 5, 0, {{0x15, 0x33}}},
    {"styAbs",            {0x8C, 0x00, 0x60},       0, 0, 0x44, {},                      0, 0, 0x44, 0, {{0x6000, 0x44}}},
    {"storesSetNoFlags",  {0x8D, 0x00, 0x60},       0x80, 0, 0, {},                      0x80, 0, 0, 0, {{0x6000, 0x80}}},
    {"transfers",         {0xAA, 0xA8},             0x80, 0, 0, {},                      0x80, 0x80, 0x80, N, {}},
    {"txaTyaZero",        {0x8A, 0x98},             1, 0, 0, {},                         0, 0, 0, Z, {}},
    {"tsxAtTopLevel",     {0xBA},                   0, 0, 0, {},                         0, 0xFF, 0, N, {}},
    {"incDecRegisters",   {0xE8, 0xC8, 0xC8, 0xCA, 0xCA}, 0, 0, 0, {},                   0, 0xFF, 2, N, {}},
    {"deyToZero",         {0x88},                   0, 0, 1, {},                         0, 0, 0, Z, {}},
};

// A row reads: name, code, starting A, X, Y, memory set beforehand, expected A, X, Y, expected
// flags, memory to check afterwards. Carry after SBC and the compares means "no borrow": $50 - $F0
// wraps to $60 with C clear, and V stays clear because 80 - (-16) = 96 fits a signed byte. $50 -
// $B0 is 80 + 80 = 160, which does not fit, so V is set. BIT takes N and V from the memory byte
// but Z from the AND with A, so A = $01 against $C0 gives all three.
const RoutineCase kAluCases[] = {
    {"oraImm",            {0x09, 0x80},             0x01, 0, 0, {},                      0x81, 0, 0, N, {}},
    {"andZpToZero",       {0x25, 0x10},             0xF0, 0, 0, {{0x10, 0x0F}},          0x00, 0, 0, Z, {}},
    {"eorAbs",            {0x4D, 0x00, 0x20},       0xFF, 0, 0, {{0x2000, 0x0F}},        0xF0, 0, 0, N, {}},
    {"adcNoCarry",        {0x69, 0x10},             0x20, 0, 0, {},                      0x30, 0, 0, 0, {}},
    {"adcOverflowPositive",{0x69, 0x50},            0x50, 0, 0, {},                      0xA0, 0, 0, N | V, {}},
    {"adcCarryOutZero",   {0x69, 0x01},             0xFF, 0, 0, {},                      0x00, 0, 0, Z | C, {}},
    {"adcCarryIn",        {SEC, 0x69, 0x00},        0x7F, 0, 0, {},                      0x80, 0, 0, N | V, {}},
    {"adcNegativeOverflow",{0x69, 0x80},            0x80, 0, 0, {},                      0x00, 0, 0, Z | C | V, {}},
    {"sbcNoBorrow",       {SEC, 0xE9, 0x01},        0x10, 0, 0, {},                      0x0F, 0, 0, C, {}},
    {"sbcBorrow",         {SEC, 0xE9, 0xF0},        0x50, 0, 0, {},                      0x60, 0, 0, 0, {}},
    {"sbcOverflow",       {SEC, 0xE9, 0xB0},        0x50, 0, 0, {},                      0xA0, 0, 0, N | V, {}},
    {"sbcWithBorrowIn",   {0xE9, 0x00},             0x00, 0, 0, {},                      0xFF, 0, 0, N, {}},
    {"cmpEqual",          {0xC9, 0x40},             0x40, 0, 0, {},                      0x40, 0, 0, Z | C, {}},
    {"cmpLess",           {0xC9, 0x10},             0x05, 0, 0, {},                      0x05, 0, 0, N, {}},
    {"cmpGreater",        {0xC5, 0x10},             0x90, 0, 0, {{0x10, 0x10}},          0x90, 0, 0, N | C, {}},
    {"cpxAbs",            {0xEC, 0x00, 0x20},       0, 0x20, 0, {{0x2000, 0x20}},        0, 0x20, 0, Z | C, {}},
    {"cpyImmLess",        {0xC0, 0x02},             0, 0, 0x01, {},                      0, 0, 1, N, {}},
    {"bitCopiesBits76",   {0x24, 0x10},             0x01, 0, 0, {{0x10, 0xC0}},          0x01, 0, 0, N | V | Z, {}},
    {"bitNonZero",        {0x2C, 0x00, 0x20},       0x03, 0, 0, {{0x2000, 0x01}},        0x03, 0, 0, 0, {}},
    {"aslAccumulator",    {0x0A},                   0x81, 0, 0, {},                      0x02, 0, 0, C, {}},
    {"lsrAccumulator",    {0x4A},                   0x01, 0, 0, {},                      0x00, 0, 0, Z | C, {}},
    {"rolThroughCarry",   {SEC, 0x2A},              0x80, 0, 0, {},                      0x01, 0, 0, C, {}},
    {"rorThroughCarry",   {SEC, 0x6A},              0x00, 0, 0, {},                      0x80, 0, 0, N, {}},
    {"aslZp",             {0x06, 0x10},             0, 0, 0, {{0x10, 0x40}},             0, 0, 0, N, {{0x10, 0x80}}},
    {"lsrAbsX",           {0x5E, 0x00, 0x20},       0, 1, 0, {{0x2001, 0x03}},           0, 1, 0, C, {{0x2001, 0x01}}},
    {"rolZpX",            {0x36, 0x10},             0, 1, 0, {{0x11, 0x80}},             0, 1, 0, Z | C, {{0x11, 0x00}}},
    {"rorAbs",            {SEC, 0x6E, 0x00, 0x20},  0, 0, 0, {{0x2000, 0x02}},           0, 0, 0, N, {{0x2000, 0x81}}},
    {"incZpWraps",        {0xE6, 0x10},             0, 0, 0, {{0x10, 0xFF}},             0, 0, 0, Z, {{0x10, 0x00}}},
    {"decAbs",            {0xCE, 0x00, 0x20},       0, 0, 0, {{0x2000, 0x00}},           0, 0, 0, N, {{0x2000, 0xFF}}},
    {"incAbsX",           {0xFE, 0xFF, 0x20},       0, 1, 0, {{0x2100, 0x7F}},           0, 1, 0, N, {{0x2100, 0x80}}},
    {"decZpX",            {0xD6, 0xF0},             0, 0x20, 0, {{0x10, 0x01}},          0, 0x20, 0, Z, {{0x10, 0x00}}},
};

// The stack starts at $01FF and grows down. In pushesGoDown A goes to $01FF and X to $01FE, TSX
// then reads $FD, and two PLAs bring back $22 and then $11. The txsTsx row moves the stack pointer
// to $01F0, so it ends with LDX #$FF; TXS: an RTS ends the run only once the pointer has left page
// one, and from $01F0 it would instead jump to whatever word lies there. The final X = $FF and N
// come from that restoring load.
const RoutineCase kFlagAndStackCases[] = {
    {"secSedSei",         {SEC, SED, 0x78},         0, 0, 0, {},                         0, 0, 0, C | D | I, {}},
    {"clcCldCli",         {SEC, SED, 0x78, 0x18, 0xD8, 0x58}, 0, 0, 0, {},               0, 0, 0, 0, {}},
    {"clv",               {0x69, 0x50, 0xB8},       0x50, 0, 0, {},                      0xA0, 0, 0, N, {}},
    {"phaPla",            {0x48, 0xA9, 0x00, 0x68}, 0x85, 0, 0, {},                      0x85, 0, 0, N, {{0x01FF, 0x85}}},
    {"phpStoresPAsIs",    {SEC, SED, 0x08, 0x68},   0, 0, 0, {},                         0x29, 0, 0, C | D, {{0x01FF, 0x29}}},
    {"plpSetsBit5",       {0xA9, 0xC3, 0x48, 0x28}, 0, 0, 0, {},                         0xC3, 0, 0, N | V | Z | C, {}},
    {"plpBreakBitKept",   {0xA9, 0x10, 0x48, 0x28}, 0, 0, 0, {},                         0x10, 0, 0, Cpu6510::kBreak, {}},
    {"txsTsx",            {0xA2, 0xF0, 0x9A, 0xA2, 0x00, 0xBA, 0xA2, 0xFF, 0x9A}, 0, 0, 0, {}, 0, 0xFF, 0, N, {}},
    {"pushesGoDown",      {0x48, 0x8A, 0x48, 0xBA, 0x86, 0x30, 0x68, 0x68}, 0x11, 0x22, 0, {}, 0x11, 0xFD, 0, 0, {{0x01FF, 0x11}, {0x01FE, 0x22}, {0x30, 0xFD}}},
};

// Decimal mode on the NMOS 6510: results and flags as the chip gives them.
// ADC: Z from the binary sum, N and V from the sum after the low digit's
// correction, C from the high digit. SBC: every flag as in binary mode.
const RoutineCase kDecimalCases[] = {
    {"adcNibbleCarry",    {SED, 0x69, 0x01},        0x09, 0, 0, {},                      0x10, 0, 0, D, {}},
    {"adc99Plus1",        {SED, 0x69, 0x01},        0x99, 0, 0, {},                      0x00, 0, 0, D | C | N, {}},
    {"adcZeroIsZ",        {SED, 0x69, 0x00},        0x00, 0, 0, {},                      0x00, 0, 0, D | Z, {}},
    {"adcWithCarryIn",    {SED, SEC, 0x69, 0x28},   0x19, 0, 0, {},                      0x48, 0, 0, D, {}},
    {"adc50Plus50",       {SED, 0x69, 0x50},        0x50, 0, 0, {},                      0x00, 0, 0, D | C | V | N, {}},
    {"adc58Plus46Carry",  {SED, SEC, 0x69, 0x46},   0x58, 0, 0, {},                      0x05, 0, 0, D | C | V | N, {}},
    {"adc12Plus34",       {SED, 0x69, 0x34},        0x12, 0, 0, {},                      0x46, 0, 0, D, {}},
    {"adc81Plus92",       {SED, 0x69, 0x92},        0x81, 0, 0, {},                      0x73, 0, 0, D | C | V, {}},
    {"adc79PlusCarryIsV", {SED, SEC, 0x69, 0x00},   0x79, 0, 0, {},                      0x80, 0, 0, D | V | N, {}},
    {"adc80Plus80BinaryZ",{SED, 0x69, 0x80},        0x80, 0, 0, {},                      0x60, 0, 0, D | C | V | Z, {}},
    {"sbc10Minus01",      {SED, SEC, 0xE9, 0x01},   0x10, 0, 0, {},                      0x09, 0, 0, D | C, {}},
    {"sbcEqualNoBorrow",  {SED, SEC, 0xE9, 0x25},   0x25, 0, 0, {},                      0x00, 0, 0, D | C | Z, {}},
    {"sbcZeroMinusZeroBorrow",{SED, 0xE9, 0x00},    0x00, 0, 0, {},                      0x99, 0, 0, D | N, {}},
    {"sbc46Minus12",      {SED, SEC, 0xE9, 0x12},   0x46, 0, 0, {},                      0x34, 0, 0, D | C, {}},
    {"sbc40Minus13",      {SED, SEC, 0xE9, 0x13},   0x40, 0, 0, {},                      0x27, 0, 0, D | C, {}},
    {"sbc32Minus02Borrow",{SED, 0xE9, 0x02},        0x32, 0, 0, {},                      0x29, 0, 0, D | C, {}},
    {"sbc12Minus21",      {SED, SEC, 0xE9, 0x21},   0x12, 0, 0, {},                      0x91, 0, 0, D | N, {}},
    {"sbc21Minus34",      {SED, SEC, 0xE9, 0x34},   0x21, 0, 0, {},                      0x87, 0, 0, D | N, {}},
    {"sbc80Minus01IsV",   {SED, SEC, 0xE9, 0x01},   0x80, 0, 0, {},                      0x79, 0, 0, D | C | V, {}},
    {"binaryAgainAfterCld",{SED, 0xD8, 0x69, 0x01}, 0x09, 0, 0, {},                      0x0A, 0, 0, 0, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(LoadStore, InstructionTest, ::testing::ValuesIn(kLoadStoreCases),
                         [](const auto& test) { return test.param.name; });
// The lambda makes the row's name part of the test name, so names must be unique within a table
// and use only characters that googletest accepts, which rules out spaces and punctuation. The
// prefix keeps tables apart, so two tables may share a row name.
INSTANTIATE_TEST_SUITE_P(Alu, InstructionTest, ::testing::ValuesIn(kAluCases),
                         [](const auto& test) { return test.param.name; });
// Each of these rows leaves the stack pointer back at $01FF, so the closing RTS ends the run. A
// new row with an unmatched push would make that RTS take the pushed byte as part of a return
// address.
INSTANTIATE_TEST_SUITE_P(FlagsAndStack, InstructionTest, ::testing::ValuesIn(kFlagAndStackCases),
                         [](const auto& test) { return test.param.name; });
// Worked row adc58Plus46Carry: the low digits give 8 + 6 + 1 = 15, corrected to 5 with a carry;
// the high digits give 5 + 4 + 1 = 10. The byte at that point is $A5, which sets N and V.
// Correcting the high digit then gives $05 and sets C. Z stays clear because the binary sum is
// $9F. In adc80Plus80BinaryZ the binary sum is $100, so Z is set although A ends as $60.
INSTANTIATE_TEST_SUITE_P(Decimal, InstructionTest, ::testing::ValuesIn(kDecimalCases),
                         [](const auto& test) { return test.param.name; });

// Every branch, taken and not taken, from a flag state set up by a load.
TEST(CpuBranchTest, eachConditionTakenAndNotTaken) {
    // Setup has a fixed length of two bytes, so the branch opcode sits at $1002 in every case and
    // one displacement suits them all.
    struct BranchCase {
        // One-byte instructions are padded with NOP ($EA). A missing second byte would be filled
        // with $00, which is BRK and would end the run before the branch.
        std::uint8_t setup[2];  // sets the flags
        std::uint8_t opcode;
        bool taken;
    };
    // Each of the eight opcodes appears twice, once taken and once not. The CMP and ADC setups
    // rely on A being 1 at the start: 1 - 0 needs no borrow and sets C, and $01 + $7F = $80 sets
    // V.
    const BranchCase cases[] = {
        {{0xA9, 0x00}, 0xF0, true}, {{0xA9, 0x01}, 0xF0, false},  // BEQ
        {{0xA9, 0x01}, 0xD0, true}, {{0xA9, 0x00}, 0xD0, false},  // BNE
        {{0xA9, 0x80}, 0x30, true}, {{0xA9, 0x7F}, 0x30, false},  // BMI
        {{0xA9, 0x7F}, 0x10, true}, {{0xA9, 0x80}, 0x10, false},  // BPL
        {{0xC9, 0x00}, 0xB0, true}, {{0x18, 0xEA}, 0xB0, false},  // BCS (CMP #0 sets C)
        {{0x18, 0xEA}, 0x90, true}, {{0x38, 0xEA}, 0x90, false},  // BCC
        {{0x69, 0x7F}, 0x70, true}, {{0xB8, 0xEA}, 0x70, false},  // BVS (A=1 + $7F overflows)
        {{0xB8, 0xEA}, 0x50, true}, {{0x69, 0x7F}, 0x50, false},  // BVC
    };
    for (const BranchCase& c : cases) {
        // The opcode is cast to int because a stream would print a std::uint8_t as a character.
        SCOPED_TRACE(::testing::Message() << std::hex << "opcode $" << int(c.opcode) << " taken " << c.taken);
        // A new rig for each case keeps registers and memory from carrying over.
        C64Rig rig;
        // setup; branch +2 over "LDX #1"; LDY #1; RTS
        rig.poke(0x1000, {c.setup[0], c.setup[1], c.opcode, 0x02, 0xA2, 0x01, 0xA0, 0x01, RTS});
        // Only A is given; X and Y start at 0, and both checks below depend on that.
        rig.run(0x1000, 1);
        // A taken branch goes from $1004 to $1006 and skips LDX #1, leaving X at 0.
        EXPECT_EQ(rig.cpu.x(), c.taken ? 0 : 1);
        // Y is 1 on both paths, which shows that the taken branch landed exactly on LDY and not
        // beyond it.
        EXPECT_EQ(rig.cpu.y(), 1);
    }
}

// The displacement $FD is -3, counted from the byte after the branch: $1005 - 3 = $1002, the DEX.
TEST(CpuBranchTest, backwardBranchLoops) {
    C64Rig rig;
    // LDX #5; loop: DEX; BNE loop; RTS
    rig.poke(0x1000, {0xA2, 0x05, 0xCA, 0xD0, 0xFD, RTS});
    const RoutineResult result = rig.run(0x1000);
    EXPECT_EQ(rig.cpu.x(), 0);
    // One LDX, five passes of DEX and BNE, and the RTS make 12. The last BNE is not taken but
    // still counts.
    EXPECT_EQ(result.instructions, 1u + 5 * 2 + 1);
}

TEST(CpuBranchTest, branchWrapsBelowZeroToTheTopOfMemory) {
    // The code starts at $0002 because starting a run writes the port value to $0001.
    C64Rig rig;
    // At $0002: BNE -8 lands at ($0003 - 8) AND $FFFF + 1 = $FFFC.
    rig.poke(0x0002, {0xD0, 0xF8});
    // Three bytes fill $FFFC to $FFFE, so the RTS is reached before the program counter can run
    // off the end of memory.
    rig.poke(0xFFFC, {0xA9, 0x33, RTS});
    // No load is needed before the BNE: a routine starts with Z clear, whatever value A is given.
    rig.run(0x0002, 1);
    // A was 1 at the start, so $33 can only come from the load at $FFFC.
    EXPECT_EQ(rig.cpu.a(), 0x33);
}

}  // namespace
