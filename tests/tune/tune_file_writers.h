// A loaded Tune written back out as a PSID file or as a MELODEX info file:
// the tests read a tune, write it, read the result and compare. Only tests
// write tune files, so these live with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <span>

#include "tune/psid_header.h"
#include "tune/tune.h"

namespace fixtures {

namespace tune_writing {

inline void putBigEndian16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

inline void putText(std::uint8_t* field, const char* text) {
    constexpr std::size_t kMaxTextLength = 31;  // a 32-byte field with room for the NUL
    if (text != nullptr) std::memcpy(field, text, strnlen(text, kMaxTextLength));
}

}  // namespace tune_writing

// Writes a version 2 PSID file from `dataFile` (normally tune.cachedData()):
// header, load address, then the C64 data from tune.dataOffset() on. True
// when the stream reports no error; false without writing when `dataFile`
// does not hold the data.
inline bool writePsid(const resonote::Tune& tune, std::ostream& out, std::span<const std::uint8_t> dataFile) {
    namespace offset = resonote::psid_header;
    using tune_writing::putBigEndian16;
    const resonote::TuneInfo& info = tune.info();
    if (tune.dataOffset() > info.dataFileLength || dataFile.size() < info.dataFileLength) return false;

    std::uint8_t header[offset::version2Length] = {};
    std::memcpy(header, "PSID", 4);
    putBigEndian16(header + offset::version, 2);
    putBigEndian16(header + offset::dataOffset, offset::version2Length);
    putBigEndian16(header + offset::loadAddress, 0);  // the data carries it
    putBigEndian16(header + offset::initAddress, info.initAddress);
    putBigEndian16(header + offset::playAddress, info.playAddress);
    putBigEndian16(header + offset::songs, info.songCount);
    putBigEndian16(header + offset::startSong, info.defaultSong);
    // The speed word has room for 32 songs; later songs repeat its bits.
    const std::uint32_t speed = tune.songSpeedWord();
    putBigEndian16(header + offset::speed, static_cast<std::uint16_t>(speed >> 16));
    putBigEndian16(header + offset::speed + 2, static_cast<std::uint16_t>(speed));
    tune_writing::putText(header + offset::name, info.title);
    tune_writing::putText(header + offset::author, info.author);
    tune_writing::putText(header + offset::copyright, info.copyright);
    header[offset::flags] = 0;
    header[offset::flags + 1] =
        static_cast<std::uint8_t>((info.needsMusPlayer ? 0x01 : 0) | (info.playSidSpecific ? 0x02 : 0) |
                                  ((info.clock & 0x03) << 2) | ((info.sidModel & 0x03) << 4));
    header[offset::relocStartPage] = info.relocStartPage;
    header[offset::relocPageCount] = info.relocPageCount;
    putBigEndian16(header + offset::reserved, info.reservedWord);

    const std::uint8_t loadAddress[2] = {static_cast<std::uint8_t>(info.loadAddress),
                                         static_cast<std::uint8_t>(info.loadAddress >> 8)};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(loadAddress), sizeof loadAddress);
    out.write(reinterpret_cast<const char*>(dataFile.data() + tune.dataOffset()),
              static_cast<std::streamsize>(info.dataFileLength - tune.dataOffset()));
    return static_cast<bool>(out);
}

// Writes the MELODEX info file of the tune; the load address is always
// written as 0000, since the data file carries it. True when the stream
// reports no error.
inline bool writeInfoFile(const resonote::Tune& tune, std::ostream& out) {
    const resonote::TuneInfo& info = tune.info();
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "ADDRESS=0000,%04x,%04x\nSONGS=%u,%u\nSPEED=%08x\n",
                  static_cast<unsigned>(info.initAddress), static_cast<unsigned>(info.playAddress),
                  static_cast<unsigned>(info.songCount), static_cast<unsigned>(info.defaultSong),
                  static_cast<unsigned>(tune.songSpeedWord()));
    auto textOf = [](const char* text) { return text != nullptr ? text : ""; };
    out << "MELODEX INFOFILE" << '\n'
        << numbers << "NAME=" << textOf(info.title) << '\n'
        << "AUTHOR=" << textOf(info.author) << '\n'
        << "COPYRIGHT=" << textOf(info.copyright) << '\n';
    if (info.needsMusPlayer) out << "SIDSONG=YES\n";
    return !out.fail();
}

}  // namespace fixtures
