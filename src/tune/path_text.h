// Small text helpers shared by the tune loader and the format readers:
// splitting a path into directory and file name, finding an extension, and
// the case-insensitive keyword test the text formats use for their keys.
//
// Paths on this platform separate directories with '/' only; ':' and '\'
// are ordinary file-name characters here.
#pragma once

#include <cstddef>
#include <string_view>

namespace resonote {

inline constexpr char pathSeparator = '/';

// The text after the last separator (the whole text when there is none).
constexpr std::string_view fileNamePart(std::string_view path) {
    const std::size_t cut = path.rfind(pathSeparator);
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Everything up to and including the last separator; empty when there is none.
constexpr std::string_view directoryPart(std::string_view path) {
    const std::size_t cut = path.rfind(pathSeparator);
    return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

// Position of the last '.' in the text, or its length when there is no '.'.
constexpr std::size_t extensionPosition(std::string_view text) {
    const std::size_t dot = text.rfind('.');
    return dot == std::string_view::npos ? text.size() : dot;
}

constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `text` begins with `keyword`, compared case-insensitively (ASCII
// letters only) over the keyword's length.
constexpr bool startsWithKeyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (asciiUpper(text[i]) != asciiUpper(keyword[i])) {
            return false;
        }
    }
    return true;
}

// Case-insensitive equality of two whole texts (ASCII letters only).
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithKeyword(a, b);
}

}  // namespace resonote
