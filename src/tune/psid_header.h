// Where the fields of a PSID header lie. Numbers in the header are
// big-endian; a load address stored in front of the C64 data is little-endian.
//
// Version 1 headers end at 118 (their data offset is normally 118); version 2
// adds the flags, the relocation range and a reserved word, 124 bytes in all.
// Versions 3 and 4 keep that length: the reserved word's bytes name the
// second and third SID, and the flags' upper bits give their models. RSID
// files ("Real SID") share the layout from version 2 on.
#pragma once

#include <cstddef>

namespace resonote {

namespace psid_header {

inline constexpr std::size_t magic = 0;  // "PSID" (or "RSID")
inline constexpr std::size_t version = 4;
inline constexpr std::size_t dataOffset = 6;
inline constexpr std::size_t loadAddress = 8;   // 0: taken from the data
inline constexpr std::size_t initAddress = 10;  // 0: the load address
inline constexpr std::size_t playAddress = 12;
inline constexpr std::size_t songs = 14;
inline constexpr std::size_t startSong = 16;
inline constexpr std::size_t speed = 18;  // bit i: song i + 1 on CIA 1 timer A
inline constexpr std::size_t name = 22;   // three 32-byte text fields
inline constexpr std::size_t author = 54;
inline constexpr std::size_t copyright = 86;
inline constexpr std::size_t flags = 118;  // two bytes; only the second is used
inline constexpr std::size_t relocStartPage = 120;
inline constexpr std::size_t relocPageCount = 121;
inline constexpr std::size_t reserved = 122;
inline constexpr std::size_t secondSidAddress = 122;  // version 3 and later
inline constexpr std::size_t thirdSidAddress = 123;   // version 4

inline constexpr std::size_t textFieldLength = 32;
inline constexpr std::size_t version1Length = 118;
inline constexpr std::size_t version2Length = 124;

}  // namespace psid_header

}  // namespace resonote
