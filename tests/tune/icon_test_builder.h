// Builds Amiga Workbench project icons for the tests: a disk object, image or
// border renders of chosen sizes, an optional default tool and tool types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace icontest {

// Lays out a Workbench icon byte by byte from an IconLayout, so that a test can change one field
// and keep the defaults for the rest. buildIcon writes the 78-byte header first, then appends the
// parts in file order: renders, default tool, tool types. The pointer fields hold made-up values
// that say whether a part follows, so each is set under the same condition that later appends its
// part. Numbers are stored high byte first by put16 and put32, which write into bytes that must
// already exist.
struct IconLayout {
    std::uint16_t magic = 0xE310;
    std::uint16_t version = 1;
    std::uint8_t objectType = 4;  // project icon
    bool images = true;           // false: borders
    bool firstRender = true;
    bool secondRender = false;
    // Image renders.
    std::uint16_t width = 17, height = 10, depth = 2;
    // Bit n says that plane n has stored data; bits at or above depth add none.
    std::uint8_t planePick = 3;
    // Border renders.
    std::uint8_t borderPairs = 5;
    // nullopt leaves out both the pointer and the string; an empty string still gives length 1 and
    // its NUL.
    std::optional<std::string> defaultTool = std::string("PlaySID");
    // Stored as given: add the NUL yourself (see withNul).
    std::vector<std::string> toolTypes;
};

inline std::string withNul(std::string text) {
    text.push_back('\0');
    return text;
}

// Tool types for a complete PlaySID icon.
inline std::vector<std::string> playSidToolTypes(const std::string& address = "0000,1000,1003",
                                                 const std::string& songs = "3,1", const std::string& speed = "0") {
    return {withNul("ADDRESS=" + address), withNul("SONGS=" + songs),     withNul("SPEED=" + speed),
            withNul("NAME=Icon tune"),     withNul("AUTHOR=Icon author"), withNul("COPYRIGHT=1989 Icon")};
}

inline void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}
inline void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v >> 16);
    put16(out, at + 2, v & 0xFFFF);
}
inline void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // The room must exist before put32 stores into it by index.
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, v);
}

inline std::size_t imageDataLength(const IconLayout& s) {
    unsigned planes = 0;
    // The bound of 8 is the width of planePick and keeps the shift count small when depth is
    // large.
    for (unsigned bit = 0; bit < s.depth && bit < 8; ++bit) {
        planes += (s.planePick >> bit) & 1u;
    }
    // Rows are padded to whole 16-bit words: width 17 takes 2 words, so the default layout gives 2
    // * 10 rows * 2 planes * 2 bytes = 80.
    return std::size_t{(s.width + 15u) / 16u} * s.height * planes * 2;
}

inline void appendRender(std::vector<std::uint8_t>& out, const IconLayout& s) {
    const std::size_t at = out.size();
    if (s.images) {
        out.resize(at + 20, 0);
        put16(out, at + 4, s.width);
        put16(out, at + 6, s.height);
        put16(out, at + 8, s.depth);
        put32(out, at + 10, 0x00C0FFEE);  // image data pointer, meaningless on disk
        out[at + 14] = s.planePick;
        out.resize(out.size() + imageDataLength(s), 0xAA);
    } else {
        out.resize(at + 16, 0);
        out[at + 4] = 1;  // front pen
        out[at + 7] = s.borderPairs;
        out.resize(out.size() + s.borderPairs * 4u, 0x55);
    }
}

inline std::vector<std::uint8_t> buildIcon(const IconLayout& s) {
    std::vector<std::uint8_t> out(78, 0);
    put16(out, 0, s.magic);
    put16(out, 2, s.version);
    put16(out, 12, 40);  // gadget width and height
    put16(out, 14, 20);
    put16(out, 16, s.images ? 0x0004 : 0x0000);
    put32(out, 22, s.firstRender ? 0x00001000 : 0);
    put32(out, 26, s.secondRender ? 0x00002000 : 0);
    out[48] = s.objectType;
    put32(out, 50, s.defaultTool ? 0x00003000 : 0);
    put32(out, 54, s.toolTypes.empty() ? 0 : 0x00004000);
    put32(out, 74, 4096);  // stack size
    if (s.firstRender) {
        appendRender(out, s);
    }
    if (s.secondRender) {
        appendRender(out, s);
    }
    if (s.defaultTool) {
        const std::string tool = withNul(*s.defaultTool);
        append32(out, static_cast<std::uint32_t>(tool.size()));
        out.insert(out.end(), tool.begin(), tool.end());
    }
    if (!s.toolTypes.empty()) {
        // The size counts one entry more than there are strings, 4 bytes each: six tool types give
        // 28.
        append32(out, static_cast<std::uint32_t>((s.toolTypes.size() + 1) * 4));
        for (const std::string& t : s.toolTypes) {
            append32(out, static_cast<std::uint32_t>(t.size()));
            out.insert(out.end(), t.begin(), t.end());
        }
    }
    return out;
}

}  // namespace icontest
