// Variable-length quantities: see the header.
#include "writers/variable_length_quantity.h"

namespace resonote {

namespace vlq {

// Zero still takes one byte because the count starts at 1: 0x7F gives 1, 0x80 gives 2. The
// kMaxBytes bound ends the loop at 4 even for a value above kMaxValue.
int encodedLength(std::uint32_t value) {
    int length = 1;
    while (value >= 0x80 && length < kMaxBytes) {
        value >>= 7;
        ++length;
    }
    return length;
}

void append(std::vector<std::uint8_t>& out, std::uint32_t value) {
    value &= kMaxValue;
    // Leading groups carry bit 7: 200 becomes 0x81, then 0x48 below.
    for (int group = encodedLength(value) - 1; group > 0; --group)
        out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> (7 * group)) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(value & 0x7F));
}

// On failure pos stays behind the bytes already consumed.
std::optional<std::uint32_t> read(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    std::uint32_t value = 0;
    for (int count = 0; count < kMaxBytes; ++count) {
        if (pos >= size) return std::nullopt;
        const std::uint8_t byte = data[pos++];
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

}  // namespace vlq

}  // namespace resonote
