// The KERNAL entry routines of the whole-machine model as ROM bytes.
//
// Assembled from kernal.asm at build time: the first two bytes are the load
// address ($E000, low byte first), followed by the 8 KiB that the machine
// maps in as the KERNAL ROM. kernal.asm lists the routines and addresses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resonote {

inline constexpr std::uint16_t kernalLoadAddress = 0xE000;
inline constexpr std::size_t kernalLength = 0x2000;
// Where an interrupt handler installed through $0314 or $0318 usually ends.
inline constexpr std::uint16_t kernalIrqReturn = 0xEA81;
inline constexpr std::uint16_t kernalNmiReturn = 0xFEBC;

extern const std::uint8_t kernalImage[kernalLength + 2];

}  // namespace resonote
