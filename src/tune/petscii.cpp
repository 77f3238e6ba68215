// The PETSCII conversion table (see petscii.h).
#include "tune/petscii.h"

#include <array>

namespace resonote {

namespace {

constexpr std::uint8_t X = petsciiNotPrintable;

// Graphics characters $60-$7F (repeated at $C0-$DF): lines, corners,
// diagonals and symbols, drawn with - | / \ # _ + X O &.
constexpr std::uint8_t kGraphics60[32] = {
    0x2D, 0x23, 0x7C, 0x2D, 0x2D, 0x2D, 0x2D, 0x7C, 0x7C, 0x5C, 0x5C, 0x2F, 0x5C, 0x5C, 0x2F, 0x2F,
    0x5C, 0x23, 0x5F, 0x23, 0x7C, 0x2F, 0x58, 0x4F, 0x23, 0x7C, 0x23, 0x2B, 0x7C, 0x7C, 0x26, 0x5C,
};

// Graphics characters $A0-$BF (repeated at $E0-$FF): $A0 is the shifted space.
constexpr std::uint8_t kGraphicsA0[32] = {
    0x20, 0x7C, 0x23, 0x2D, 0x2D, 0x7C, 0x23, 0x7C, 0x23, 0x2F, 0x7C, 0x7C, 0x2F, 0x5C, 0x5C, 0x2D,
    0x2F, 0x2D, 0x2D, 0x7C, 0x7C, 0x7C, 0x7C, 0x2D, 0x2D, 0x2D, 0x2F, 0x5C, 0x5C, 0x2F, 0x2F, 0x23,
};

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t ascii = X;
        if (c == 0x00 || c == 0x0D) {
            ascii = static_cast<std::uint8_t>(c);
        } else if (c < 0x20) {
            ascii = X;  // colour, cursor and other control codes
        } else if (c == 0x22) {
            ascii = X;  // the quotation mark switches the editor's quote mode
        } else if (c == 0x5C) {
            ascii = 0x24;  // the pound sign
        } else if (c == 0x5E || c == 0x5F) {
            ascii = 0x20;  // up arrow and left arrow
        } else if (c < 0x60) {
            ascii = static_cast<std::uint8_t>(c);
        } else if (c < 0x80) {
            ascii = kGraphics60[c - 0x60];
        } else if (c < 0xA0) {
            ascii = X;  // the second set of control codes
        } else if (c < 0xC0) {
            ascii = kGraphicsA0[c - 0xA0];
        } else if (c < 0xE0) {
            ascii = kGraphics60[c - 0xC0];
        } else {
            ascii = kGraphicsA0[c - 0xE0];
        }
        table[static_cast<std::size_t>(c)] = ascii;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = makeTable();

}  // namespace

std::uint8_t petsciiToAscii(std::uint8_t petscii) { return kTable[petscii]; }

}  // namespace resonote
