// A read position in a byte buffer that can never leave it.
//
// The tune readers walk structures whose sizes come from the file itself (MUS
// voice lengths, icon render and tool type lengths). Every step and every read
// goes through this cursor: a step that would leave the buffer is refused, a
// read outside it yields 0, and either clears the cursor's status, so a reader
// can do its arithmetic first and ask once whether everything was in range.
//
// The cursor works with positions (indices), never with pointers outside the
// buffer. An owning cursor frees its buffer when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "tune/little_endian.h"

namespace resonote {

template <typename Byte>
class BasicBufferCursor {
    static_assert(sizeof(Byte) == 1, "a buffer cursor reads single bytes");
    using Value = std::remove_const_t<Byte>;

public:
    // A cursor over borrowed bytes; the caller keeps them alive.
    BasicBufferCursor(Byte* data, std::size_t length) noexcept
        : data_(length == 0 ? nullptr : data), length_(data == nullptr ? 0 : length), ok_(length_ != 0) {}

    explicit BasicBufferCursor(std::span<Byte> bytes) noexcept : BasicBufferCursor(bytes.data(), bytes.size()) {}

    // A cursor that owns its bytes and frees them on destruction.
    BasicBufferCursor(std::unique_ptr<Value[]> owned, std::size_t length) noexcept
        : BasicBufferCursor(owned.get(), length) {
        owned_ = std::move(owned);
    }

    BasicBufferCursor(const BasicBufferCursor&) = delete;
    BasicBufferCursor& operator=(const BasicBufferCursor&) = delete;
    BasicBufferCursor(BasicBufferCursor&&) noexcept = default;
    BasicBufferCursor& operator=(BasicBufferCursor&&) noexcept = default;
    ~BasicBufferCursor() = default;

    Byte* begin() const noexcept { return data_; }
    std::size_t length() const noexcept { return length_; }
    std::size_t position() const noexcept { return position_; }

    // True when the byte i places after the current position lies in the buffer.
    bool inRange(std::size_t i) const noexcept { return i < length_ - position_; }

    // Back to the first byte; an empty cursor cannot be reset.
    bool reset() noexcept {
        position_ = 0;
        if (length_ == 0) {
            ok_ = false;
            return false;
        }
        return true;
    }

    bool beforeEnd() const noexcept { return position_ < length_; }
    bool atEnd() const noexcept { return position_ == length_; }

    // Steps forward; refused (status cleared) at the end.
    BasicBufferCursor& operator++() noexcept {
        if (position_ < length_) {
            ++position_;
        } else {
            ok_ = false;
        }
        return *this;
    }
    void operator++(int) noexcept { ++*this; }

    // Steps back; refused (status cleared) at the first byte.
    BasicBufferCursor& operator--() noexcept {
        if (position_ > 0) {
            --position_;
        } else {
            ok_ = false;
        }
        return *this;
    }
    void operator--(int) noexcept { --*this; }

    // Moves forward by n when the new position is still a byte of the buffer;
    // otherwise the cursor stays where it is and its status is cleared.
    BasicBufferCursor& operator+=(std::size_t n) noexcept {
        if (position_ < length_ && n < length_ - position_) {
            position_ += n;
        } else {
            ok_ = false;
        }
        return *this;
    }

    // Moves back by n unless that passes the first byte.
    BasicBufferCursor& operator-=(std::size_t n) noexcept {
        if (n <= position_) {
            position_ -= n;
        } else {
            ok_ = false;
        }
        return *this;
    }

    // True while every step and read so far stayed inside the buffer.
    bool ok() const noexcept { return ok_; }

    // The byte i places after the current position, or 0 (and the status
    // cleared) when that lies outside the buffer.
    Value operator[](std::size_t i) noexcept {
        if (inRange(i)) {
            return data_[position_ + i];
        }
        ok_ = false;
        return Value{0};
    }

    // Multi-byte numbers at offset i; any byte out of range reads as 0 and
    // clears the status, as single reads do.
    std::uint16_t littleEndian16(std::size_t i) noexcept {
        const auto lo = static_cast<std::uint8_t>((*this)[i]);
        const auto hi = static_cast<std::uint8_t>((*this)[i + 1]);
        return littleEndianWord(lo, hi);
    }
    std::uint16_t bigEndian16(std::size_t i) noexcept {
        const auto hi = static_cast<std::uint8_t>((*this)[i]);
        const auto lo = static_cast<std::uint8_t>((*this)[i + 1]);
        return static_cast<std::uint16_t>((hi << 8) | lo);
    }
    std::uint32_t bigEndian32(std::size_t i) noexcept {
        return (std::uint32_t{bigEndian16(i)} << 16) | bigEndian16(i + 2);
    }

private:
    Byte* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t position_ = 0;
    bool ok_ = false;
    std::unique_ptr<Value[]> owned_;
};

using BufferCursor = BasicBufferCursor<const std::uint8_t>;
using CharBufferCursor = BasicBufferCursor<const char>;
using MutableBufferCursor = BasicBufferCursor<std::uint8_t>;

}  // namespace resonote
