// Variable-length quantities of the Standard MIDI File.
//
// Delta times and meta-event lengths are written in 7-bit groups, most
// significant group first, with bit 7 set on every byte but the last. The
// format allows at most four bytes, so the largest value is 0x0FFFFFFF
// (about 268 million ticks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace resonote {

namespace vlq {

inline constexpr std::uint32_t kMaxValue = 0x0FFFFFFF;
inline constexpr int kMaxBytes = 4;

// Number of bytes that value takes; value must not exceed kMaxValue.
int encodedLength(std::uint32_t value);

// Appends value (at most kMaxValue) to out.
void append(std::vector<std::uint8_t>& out, std::uint32_t value);

// Reads a quantity at data[pos]; advances pos past it. Empty when the bytes
// run out or a fifth byte would be needed.
std::optional<std::uint32_t> read(const std::uint8_t* data, std::size_t size, std::size_t& pos);

}  // namespace vlq

}  // namespace resonote
