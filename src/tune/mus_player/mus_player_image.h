// The Sidplayer music routine as C64 program bytes.
//
// Assembled from mus_player.asm at build time. The first two bytes are the
// load address ($C000, low byte first), followed by the routine for
// $C000-$CCAE. Entry points: $CC90 init (music data at $0900), $C000 init
// with the data address in X/Y, $C326 the interrupt handler that init
// installs through $0314/$0315.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resonote {

inline constexpr std::uint16_t musPlayerLoadAddress = 0xC000;
inline constexpr std::uint16_t musPlayerInitAddress = 0xCC90;
inline constexpr std::uint16_t musPlayerIrqAddress = 0xC326;
inline constexpr std::uint16_t musDataAddress = 0x0900;
// Bytes of the routine itself, after the two load-address bytes.
inline constexpr std::size_t musPlayerLength = 3247;

extern const std::uint8_t musPlayerImage[musPlayerLength + 2];

}  // namespace resonote
