// The NMOS 6510's decimal-mode ADC and SBC worked out digit by digit, for the
// tests that check the processor against models of their own.
//
// A digit sum above 9 is corrected by 6 and carries into the next digit; a
// digit that borrows is corrected by -6. ADC takes Z from the binary sum and
// N and V from the byte after the low digit's correction (V as the
// two's-complement overflow of adding the operands); its carry is the high
// digit's. SBC sets N, V, Z and C exactly as the binary subtraction does and
// only its result is corrected. Bytes that are not two decimal digits go
// through the same steps, as on the chip.
#pragma once

#include <cstdint>

struct DecimalOutcome {
    std::uint8_t a;
    bool negative, overflow, zero, carry;
};

inline DecimalOutcome decimalAdcByDigits(unsigned a, unsigned m, unsigned carry) {
    unsigned lowDigit = (a & 0x0F) + (m & 0x0F) + carry;
    const unsigned lowCarry = lowDigit > 9 ? 1 : 0;
    if (lowCarry) lowDigit = (lowDigit + 6) & 0x0F;
    unsigned highDigit = (a >> 4) + (m >> 4) + lowCarry;
    const unsigned between = ((highDigit << 4) | lowDigit) & 0xFF;
    DecimalOutcome out{};
    out.negative = (between & 0x80) != 0;
    out.overflow = (~(a ^ m) & (a ^ between) & 0x80) != 0;
    out.zero = ((a + m + carry) & 0xFF) == 0;
    out.carry = highDigit > 9;
    if (out.carry) highDigit = (highDigit + 6) & 0x0F;
    out.a = static_cast<std::uint8_t>((highDigit << 4) | lowDigit);
    return out;
}

inline DecimalOutcome decimalSbcByDigits(unsigned a, unsigned m, unsigned carry) {
    int lowDigit = static_cast<int>(a & 0x0F) - static_cast<int>(m & 0x0F) - static_cast<int>(1 - carry);
    const int lowBorrow = lowDigit < 0 ? 1 : 0;
    if (lowBorrow) lowDigit = (lowDigit - 6) & 0x0F;
    int highDigit = static_cast<int>(a >> 4) - static_cast<int>(m >> 4) - lowBorrow;
    if (highDigit < 0) highDigit = (highDigit - 6) & 0x0F;
    const unsigned difference = (a + (m ^ 0xFF) + carry) & 0x1FF;
    DecimalOutcome out{};
    out.a = static_cast<std::uint8_t>((highDigit << 4) | lowDigit);
    out.negative = (difference & 0x80) != 0;
    out.overflow = ((a ^ difference) & (a ^ m) & 0x80) != 0;
    out.zero = (difference & 0xFF) == 0;
    out.carry = difference > 0xFF;
    return out;
}
