// ADC, SBC and CMP over every operand pair, carry and mode, against
// reference models written out here step by step from the processor's
// definition: binary as the NMOS 6502, decimal digit by digit
// (cpu_decimal_reference.h).
#include <gtest/gtest.h>

#include <cstdint>

#include "cpu_decimal_reference.h"
#include "cpu_test_support.h"

using namespace resonote;

namespace {

// What A and the whole flag register must hold after one instruction. Comparing all of P also
// catches a flag that should not have changed.
struct AluOutcome {
    std::uint8_t a;
    std::uint8_t p;  // with bit 5, and the D flag of the mode
};

// Adds the result's flags to the bits already in p. For example, $50 + $50 gives $A0 with no
// carry; both operands are positive and the result is negative, so V and N are set and p goes from
// $20 to $E0.
AluOutcome binaryAdc(unsigned a, unsigned m, unsigned carry, unsigned p) {
    const unsigned t = a + m + carry;
    const unsigned result = t & 0xFF;
    if (t > 0xFF) p |= 0x01;
    if (result == 0) p |= 0x02;
    if (((a ^ result) & (m ^ result) & 0x80) != 0) p |= 0x40;
    if (result & 0x80) p |= 0x80;
    return {static_cast<std::uint8_t>(result), static_cast<std::uint8_t>(p)};
}

// The base 0x28 is bit 5 and the D flag, which is still set after a decimal instruction.
AluOutcome fromDecimal(const DecimalOutcome& d) {
    const unsigned p =
        0x28 | (d.negative ? 0x80 : 0) | (d.overflow ? 0x40 : 0) | (d.zero ? 0x02 : 0) | (d.carry ? 0x01 : 0);
    return {d.a, static_cast<std::uint8_t>(p)};
}

AluOutcome referenceAdc(unsigned a, unsigned m, unsigned carry, bool decimal) {
    if (decimal) return fromDecimal(decimalAdcByDigits(a, m, carry));
    return binaryAdc(a, m, carry, 0x20);
}

AluOutcome referenceSbc(unsigned a, unsigned m, unsigned carry, bool decimal) {
    if (decimal) return fromDecimal(decimalSbcByDigits(a, m, carry));
    // Subtracting is adding the complement, with the carry meaning "no borrow". 5 - 3 with carry
    // set is $05 + $FC + 1 = $102: result 2, carry set.
    return binaryAdc(a, m ^ 0xFF, carry, 0x20);
}

class AluExhaustiveTest : public ::testing::TestWithParam<bool> {};

// Runs 2 opcodes * 2 carries * 65,536 operand pairs, 262,144 runs for each mode. The routine is
// placed once, and the loops then change single bytes of it in RAM. RTS leaves the flags alone, so
// P can be read after the return.
TEST_P(AluExhaustiveTest, adcAndSbcMatchTheReference) {
    const bool decimal = GetParam();
    C64Rig rig;
    // SED/CLD; SEC/CLC; ADC or SBC #m; RTS
    rig.poke(0x1000, {static_cast<std::uint8_t>(decimal ? 0xF8 : 0xD8), 0x18, 0x69, 0x00, 0x60});
    int failures = 0;
    for (unsigned opcode : {0x69u, 0xE9u}) {
        rig.memory.ram()[0x1002] = static_cast<std::uint8_t>(opcode);
        for (unsigned carry = 0; carry < 2; ++carry) {
            rig.memory.ram()[0x1001] = carry ? 0x38 : 0x18;
            for (unsigned a = 0; a < 256; ++a) {
                for (unsigned m = 0; m < 256; ++m) {
                    rig.memory.ram()[0x1003] = static_cast<std::uint8_t>(m);
                    rig.run(0x1000, static_cast<std::uint8_t>(a));
                    const AluOutcome want =
                        opcode == 0xE9 ? referenceSbc(a, m, carry, decimal) : referenceAdc(a, m, carry, decimal);
                    // Failures are counted to the end, but only the first ten are printed, so a
                    // broken flag does not flood the log.
                    if ((rig.cpu.a() != want.a || rig.cpu.p() != want.p) && ++failures <= 10) {
                        ADD_FAILURE() << std::hex << "opcode $" << opcode << " A=$" << a << " M=$" << m
                                      << " C=" << carry << ": got A=$" << int(rig.cpu.a()) << " P=$" << int(rig.cpu.p())
                                      << ", want A=$" << int(want.a) << " P=$" << int(want.p);
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The parameter is the decimal flag; the lambda gives the two runs readable names.
INSTANTIATE_TEST_SUITE_P(Modes, AluExhaustiveTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "decimal" : "binary"; });

TEST(CompareExhaustiveTest, cmpCpxCpyMatchTheReference) {
    C64Rig rig;
    int failures = 0;
    // CMP, CPX, CPY immediate with the register given through runRoutine.
    for (unsigned opcode : {0xC9u, 0xE0u, 0xC0u}) {
        rig.poke(0x1000, {static_cast<std::uint8_t>(opcode), 0x00, 0x60});
        for (unsigned r = 0; r < 256; ++r) {
            for (unsigned m = 0; m < 256; ++m) {
                rig.memory.ram()[0x1001] = static_cast<std::uint8_t>(m);
                const auto reg = static_cast<std::uint8_t>(r);
                // The same value goes into all three registers, so one call serves CMP, CPX and
                // CPY.
                rig.run(0x1000, reg, reg, reg);
                const unsigned difference = (r - m) & 0xFF;
                // N is bit 7 of the difference and does not mean "less than": $80 against $01
                // leaves $7F, so C is set and N clear, P $21. $00 against $01 leaves $FF, so P is
                // $A0.
                const unsigned want = 0x20 | (r >= m ? 0x01 : 0) | (difference == 0 ? 0x02 : 0) | (difference & 0x80);
                if (rig.cpu.p() != want && ++failures <= 10)
                    ADD_FAILURE() << std::hex << "opcode $" << opcode << " r=$" << r << " m=$" << m;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
