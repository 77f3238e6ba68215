// Keys and numbers of the two-file formats' texts (keys are tested with
// startsWithKeyword from path_text.h).
//
// The info text file and the Amiga icon's tool types share one way of writing
// numbers: hexadecimal addresses and speed words, decimal song counts, each
// ended by ',' or ':', with blanks allowed anywhere. The old players read them
// leniently: a character that is not a digit still enters the number by the
// same arithmetic, and a number never fails. These helpers keep exactly that,
// so tunes that load in those players load here with the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tune/path_text.h"
#include "tune/tune_info.h"

namespace resonote {

namespace infotext {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// How reading a number ended.
enum class NumberEnd {
    Separator,  // at ',' or ':', which was consumed
    Nul,        // at a NUL byte, which is left for the next number to see
    End,        // the text ran out
};

// A read position over one line or one tool type.
class NumberScanner {
public:
    explicit NumberScanner(std::string_view text) : text_(text) {}

    // Hexadecimal: bit 5 of each character is cleared to fold lower case;
    // anything below ':' then counts by its low four bits (bytes from 128 up
    // included), anything else as its value minus 55 ('A' = 10). The value
    // wraps at the width of T.
    template <typename T>
    NumberEnd readHex(T& value) {
        value = 0;
        return scan([&value](unsigned char c) {
            const auto folded = static_cast<unsigned char>(c & 0xDF);
            const unsigned digit = (c >= 0x80 || folded < ':') ? (c & 0x0Fu) : folded - 55u;
            value = static_cast<T>(value * 16u + digit);
        });
    }

    // Decimal: each character counts by its low four bits.
    template <typename T>
    NumberEnd readDecimal(T& value) {
        value = 0;
        return scan([&value](unsigned char c) { value = static_cast<T>(value * 10u + (c & 0x0Fu)); });
    }

private:
    template <typename AddDigit>
    NumberEnd scan(AddDigit addDigit) {
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (c == '\0') {
                return NumberEnd::Nul;
            }
            ++position_;
            if (c == ',' || c == ':') {
                return NumberEnd::Separator;
            }
            if (!isBlank(c)) {
                addDigit(static_cast<unsigned char>(c));
            }
        }
        return NumberEnd::End;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Marks of the six keys that describe a tune ("SIDSONG=YES" is only a flag).
enum KeyMark : unsigned {
    kAddressMark = 1,
    kNameMark = 2,
    kAuthorMark = 4,
    kCopyrightMark = 8,
    kSongsMark = 16,
    kSpeedMark = 32,
    kAllMarks = 63,
};

// A text key, its text slot (0-based) and the record field that shows it.
struct TextKey {
    std::string_view key;
    int slot;
    const char* TuneInfo::*field;
    KeyMark mark;
};

inline constexpr TextKey kTextKeys[] = {
    {"NAME=", 0, &TuneInfo::title, kNameMark},
    {"AUTHOR=", 1, &TuneInfo::author, kAuthorMark},
    {"COPYRIGHT=", 2, &TuneInfo::copyright, kCopyrightMark},
};

// The text key that `text` begins with, or nullptr.
inline const TextKey* findTextKey(std::string_view text) {
    for (const TextKey& k : kTextKeys) {
        if (startsWithKeyword(text, k.key)) {
            return &k;
        }
    }
    return nullptr;
}

// "SONGS=" value: the number of songs and the start song, decimal; a missing
// start song reads as 0.
inline void readSongs(std::string_view value, std::uint16_t& count, std::uint16_t& start) {
    NumberScanner numbers(value);
    numbers.readDecimal(count);
    numbers.readDecimal(start);
}

// "SPEED=" value: the speed word, hexadecimal.
inline std::uint32_t readSpeed(std::string_view value) {
    std::uint32_t word = 0;
    NumberScanner(value).readHex(word);
    return word;
}

}  // namespace infotext

}  // namespace resonote
