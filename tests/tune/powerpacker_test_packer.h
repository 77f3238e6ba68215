// A small PowerPacker ("PP20") cruncher for the tests.
//
// It writes what the decruncher reads: the data is packed from its last byte
// backwards (the decruncher fills its output from the end), as a greedy LZ77
// of literal runs and matches, and the bits are laid out so that the stream is
// consumed from the end of the file towards its start. The result is a valid
// crunched file, not a good one: it exists so the tests need no binary
// fixtures and can make crunched files of any tune.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pptest {

using Table = std::array<std::uint8_t, 4>;

inline constexpr Table kFast{9, 9, 9, 9};
inline constexpr Table kMediocre{9, 10, 10, 10};
inline constexpr Table kGood{9, 10, 11, 11};
inline constexpr Table kVeryGood{9, 10, 12, 12};
inline constexpr Table kBest{9, 10, 12, 13};

// Bits in the order the decruncher reads them.
class BitSink {
public:
    void put(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            bits_.push_back(static_cast<std::uint8_t>((value >> i) & 1u));
        }
    }
    const std::vector<std::uint8_t>& bits() const { return bits_; }

private:
    std::vector<std::uint8_t> bits_;
};

struct PackOptions {
    Table table = kGood;
    bool useMatches = true;  // false: one literal run for the whole data
};

inline void putLiteralRun(BitSink& sink, std::span<const std::uint8_t> reversed, std::size_t from, std::size_t count) {
    sink.put(0, 1);
    std::size_t n = count - 1;
    if (n < 3) {
        sink.put(static_cast<std::uint32_t>(n), 2);
    } else {
        sink.put(3, 2);
        n -= 3;
        while (n >= 3) {
            sink.put(3, 2);
            n -= 3;
        }
        sink.put(static_cast<std::uint32_t>(n), 2);
    }
    for (std::size_t i = 0; i < count; ++i) {
        sink.put(reversed[from + i], 8);
    }
}

inline void putMatch(BitSink& sink, const Table& table, std::size_t distance, std::size_t length) {
    const auto offset = static_cast<std::uint32_t>(distance - 1);
    if (length < 5) {
        const auto matchClass = static_cast<std::uint32_t>(length - 2);
        sink.put(matchClass, 2);
        sink.put(offset, table[matchClass]);
        return;
    }
    sink.put(3, 2);
    if (offset < 128) {
        sink.put(0, 1);
        sink.put(offset, 7);
    } else {
        sink.put(1, 1);
        sink.put(offset, table[3]);
    }
    std::size_t n = length - 5;
    while (n >= 7) {
        sink.put(7, 3);
        n -= 7;
    }
    sink.put(static_cast<std::uint32_t>(n), 3);
}

// The longest usable match at k in the reversed data: its distance (0: none)
// and length. Each length has its own offset width, so a long match far away
// may be usable where a short one at the same distance is not.
inline std::pair<std::size_t, std::size_t> findMatch(std::span<const std::uint8_t> r, std::size_t k,
                                                     const Table& table) {
    const std::size_t maxDistance = std::size_t{1} << std::max<unsigned>(table[3], 7);
    std::size_t bestDistance = 0, bestLength = 0;
    const std::size_t window = std::min(k, std::min<std::size_t>(maxDistance, 1024));
    for (std::size_t d = 1; d <= window; ++d) {
        std::size_t len = 0;
        while (k + len < r.size() && r[k + len] == r[k + len - d] && len < 300) {
            ++len;
        }
        if (len < 2) {
            continue;
        }
        const unsigned width = len >= 5 ? (d <= 128 ? 7u : table[3]) : table[len - 2];
        if (d > (std::size_t{1} << width)) {
            continue;  // too far for this length; shorter forms reach no further
        }
        if (len > bestLength) {
            bestLength = len;
            bestDistance = d;
        }
    }
    return {bestDistance, bestLength};
}

// Lays out a bit stream as a crunched file claiming `decodedLength` bytes.
inline std::vector<std::uint8_t> assemble(const BitSink& sink, const Table& table, std::uint32_t decodedLength) {
    // The first bits read sit above the unused low bits of the word right
    // before the trailer; each later word lies 4 bytes lower in the file.
    const std::vector<std::uint8_t>& bits = sink.bits();
    const unsigned unused = static_cast<unsigned>((32 - bits.size() % 32) % 32);
    const std::size_t words = (bits.size() + unused) / 32;
    std::vector<std::uint32_t> stream(words, 0);  // stream[0] is read first
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::size_t at = i + unused;
        stream[at / 32] |= std::uint32_t{bits[i]} << (at % 32);
    }

    std::vector<std::uint8_t> file(8 + words * 4 + 4);
    const char signature[] = "PP20";
    std::copy(signature, signature + 4, file.begin());
    std::copy(table.begin(), table.end(), file.begin() + 4);
    std::size_t at = 8;
    for (std::size_t w = words; w-- > 0;) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            file[at++] = static_cast<std::uint8_t>(stream[w] >> shift);
        }
    }
    file[at++] = static_cast<std::uint8_t>(decodedLength >> 16);
    file[at++] = static_cast<std::uint8_t>(decodedLength >> 8);
    file[at++] = static_cast<std::uint8_t>(decodedLength);
    file[at] = static_cast<std::uint8_t>(unused);
    return file;
}

// Packs `data` into a complete crunched file.
inline std::vector<std::uint8_t> pack(std::span<const std::uint8_t> data, const PackOptions& options = {}) {
    const std::vector<std::uint8_t> reversed(data.rbegin(), data.rend());
    BitSink sink;
    std::size_t pendingFrom = 0, pending = 0;
    for (std::size_t k = 0; k < reversed.size();) {
        auto [distance, length] =
            options.useMatches ? findMatch(reversed, k, options.table) : std::pair<std::size_t, std::size_t>{0, 0};
        if (distance == 0) {
            if (pending == 0) {
                pendingFrom = k;
            }
            ++pending;
            ++k;
            continue;
        }
        if (pending > 0) {
            putLiteralRun(sink, reversed, pendingFrom, pending);
            pending = 0;
        } else {
            sink.put(1, 1);
        }
        putMatch(sink, options.table, distance, length);
        k += length;
    }
    if (pending > 0) {
        putLiteralRun(sink, reversed, pendingFrom, pending);
    }
    return assemble(sink, options.table, static_cast<std::uint32_t>(data.size()));
}

}  // namespace pptest
