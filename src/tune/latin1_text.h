// Tune texts for people: C64 collections store their titles, authors and
// copyright lines as Latin-1 bytes, and the command line and the desktop
// program both show UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace resonote {

// Each Latin-1 byte becomes its Unicode code point, encoded in UTF-8.
inline std::string latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

}  // namespace resonote
