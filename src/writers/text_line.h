// TextLine: one line of the text dump while it is built.
//
// A frame line is about forty pieces of one to four characters. In a
// std::string every piece is a call or a store and reload of the length; here
// the characters go into a fixed array with the length in a register. The
// capacity holds the longest line the writer can build (nine voices, three
// filters and every number at its widest need less than 600 characters);
// characters beyond it would be dropped, never written outside the array.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace resonote {

class TextLine {
public:
    static constexpr std::size_t kCapacity = 1024;

    void operator+=(char c) {
        if (size_ < kCapacity) [[likely]]
            text_[size_++] = static_cast<char8_t>(c);
    }
    void operator+=(std::string_view text) {
        std::size_t size = size_;
        for (const char c : text)
            if (size < kCapacity) [[likely]]
                text_[size++] = static_cast<char8_t>(c);
        size_ = size;
    }
    // Exactly four characters (a table entry), read as one word and stored
    // as four char8_t, which the compiler merges into one store.
    void appendFour(const char* text) {
        std::uint32_t word;
        std::memcpy(&word, text, sizeof word);
        if (size_ + 4 <= kCapacity) [[likely]] {
            for (unsigned i = 0; i < 4; ++i) {
                const unsigned shift = std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i);
                text_[size_ + i] = static_cast<char8_t>(word >> shift);
            }
            size_ += 4;
        }
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    // (Reading char8_t objects through char is allowed.)
    std::string_view view() const { return {reinterpret_cast<const char*>(text_.data()), size_}; }

private:
    // char8_t rather than char: a store of a char8_t cannot change size_, so
    // the compiler keeps the length in a register across a run of appends
    // (a char store might alias anything and would force a reload each time).
    std::array<char8_t, kCapacity> text_{};
    std::size_t size_ = 0;
};

}  // namespace resonote
