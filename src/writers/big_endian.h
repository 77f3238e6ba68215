// Big-endian words for the Standard MIDI File.
//
// Every number in an SMF chunk (lengths, format, division, the set-tempo
// value) is stored most significant byte first, whatever the host's order.
// The helpers append to a byte vector or overwrite a fixed place in one, so
// a chunk can be built in memory and its length filled in afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace resonote {

namespace big_endian {

// Appends the low `byteCount` bytes of value (1 to 4), high byte first.
inline void append(std::vector<std::uint8_t>& out, std::uint32_t value, int byteCount) {
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void append16(std::vector<std::uint8_t>& out, std::uint16_t value) { append(out, value, 2); }
inline void append24(std::vector<std::uint8_t>& out, std::uint32_t value) { append(out, value, 3); }
inline void append32(std::vector<std::uint8_t>& out, std::uint32_t value) { append(out, value, 4); }

// Writes four bytes at `at`, high byte first; `at + 4` must lie within `out`.
inline void put32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

inline std::uint32_t read32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
           std::uint32_t{at[3]};
}

inline std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

}  // namespace big_endian

}  // namespace resonote
