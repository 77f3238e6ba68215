// Turning the texts of tune files into text a terminal or a JSON reader can
// take. C64 collections store their titles, authors and copyright lines as
// Latin-1 bytes; the command line speaks UTF-8.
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

// The same for a terminal: control characters (C0, DEL and C1), which a
// file from the internet could use to drive the terminal, are shown as '?'.
inline std::string latin1ToPrintableUtf8(std::string_view latin1) {
    std::string printable(latin1);
    for (char& c : printable) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
            c = '?';
        }
    }
    return latin1ToUtf8(printable);
}

}  // namespace resonote
