// TextBlock: lines of the text dump while they are built, until they are
// written as one block.
//
// A frame line is about forty pieces of one to four characters. In a
// std::string every piece is a call or a store and reload of the length; here
// the characters go into a fixed array with the length in a register. Lines
// are built one after another in the same array, so a finished line is never
// copied: the writer writes the complete lines once they fill kFlushSize.
// The capacity leaves room beyond that for the longest line the writer can
// build (nine voices, three filters and every number at its widest need less
// than 600 characters); characters beyond it would be dropped, never written
// outside the array.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace resonote {

class TextBlock {
public:
    static constexpr std::size_t kFlushSize = 64 * 1024;
    static constexpr std::size_t kCapacity = kFlushSize + 1024;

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

    // A run of fixed-width fields with one capacity check for the run:
    // room(n) is where the next n characters go, or null when the block
    // cannot take that many more (the caller then appends them one by one,
    // which drops what does not fit). The caller stores at most n
    // characters there and keeps them with grow().
    char8_t* room(std::size_t count) { return kCapacity - size_ >= count ? text_.data() + size_ : nullptr; }
    void grow(std::size_t count) { size_ += count; }

    // The line being built becomes one of the complete lines.
    void endLine() { complete_ = size_; }
    // Forgets the line being built.
    void dropLine() { size_ = complete_; }
    bool full() const { return complete_ >= kFlushSize; }
    // The complete lines. (Reading char8_t objects through char is allowed.)
    std::string_view lines() const { return {reinterpret_cast<const char*>(text_.data()), complete_}; }
    // Forgets the complete lines; the line being built stays.
    void clearLines() {
        std::memmove(text_.data(), text_.data() + complete_, size_ - complete_);
        size_ -= complete_;
        complete_ = 0;
    }

private:
    // char8_t rather than char: a store of a char8_t cannot change size_, so
    // the compiler keeps the length in a register across a run of appends
    // (a char store might alias anything and would force a reload each time).
    std::array<char8_t, kCapacity> text_{};
    std::size_t size_ = 0;
    std::size_t complete_ = 0;  // the characters of the complete lines
};

}  // namespace resonote
