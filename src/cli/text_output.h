// Turning the texts of tune files into text a terminal or a JSON reader can
// take (latin1ToUtf8 is the library's, tune/latin1_text.h).
#pragma once

#include <string>
#include <string_view>

#include "tune/latin1_text.h"

namespace resonote {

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
