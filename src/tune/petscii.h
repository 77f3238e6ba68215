// PETSCII to ASCII for the text lines of C64 files.
//
// The C64 shows its text in PETSCII: upper-case letters and digits sit at the
// ASCII codes, while the rest of the table holds colour and cursor codes and
// block graphics. petsciiToAscii keeps what can be shown as it is, draws the
// graphics characters with the ASCII character that looks most like them and
// gives 1 for every code that prints nothing. 0 and $0D (carriage return,
// the C64's line end) keep their values so that callers can find line ends.
#pragma once

#include <cstdint>

namespace resonote {

inline constexpr std::uint8_t petsciiNotPrintable = 0x01;
inline constexpr std::uint8_t petsciiCursorLeft = 0x9D;

std::uint8_t petsciiToAscii(std::uint8_t petscii);

}  // namespace resonote
