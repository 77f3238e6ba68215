// The 6510 keeps its 16-bit numbers low byte first: addresses in memory and
// in tune files, timer latches. One place builds such a word from its bytes.
#pragma once

#include <cstdint>

namespace resonote {

constexpr std::uint16_t littleEndianWord(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace resonote
