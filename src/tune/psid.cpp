// PSID one-file format: reading versions 1 and 2, writing version 2.
//
// The header layout is in psid_header.h.
//
// RSID files and PSID versions 3 and 4 are not read: they describe C64
// environments (second and third SID, real C64 start-up) this program does
// not emulate.
#include "tune/psid_header.h"
#include "tune/tune.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace resonote {

namespace {

constexpr char kPsidName[] = "PlaySID one-file format (PSID)";
constexpr char kTruncated[] = "ERROR: PSID file is most likely truncated";

constexpr std::size_t kMinimumLength = 126;
constexpr std::size_t kWrittenHeaderLength = psid_header::version2Length;
constexpr std::size_t kTextFieldLength = psid_header::textFieldLength;
constexpr std::size_t kMaxTextLength = kTextFieldLength - 1;  // room for the NUL

namespace offset = psid_header;

std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bigEndian16(bytes, at)} << 16) | bigEndian16(bytes, at + 2);
}

void putBigEndian16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

void putBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    putBigEndian16(bytes, static_cast<std::uint16_t>(value >> 16));
    putBigEndian16(bytes + 2, static_cast<std::uint16_t>(value));
}

void putText(std::uint8_t* field, const char* text) {
    if (text != nullptr) {
        std::memcpy(field, text, strnlen(text, kMaxTextLength));
    }
}

}  // namespace

bool Tune::readPsid(std::span<const std::uint8_t> file) {
    info_.formatName = "";
    if (file.size() < 6 || std::memcmp(file.data(), "PSID", 4) != 0 || bigEndian16(file, offset::version) >= 3) {
        return false;
    }
    if (file.size() < kMinimumLength) {
        info_.formatName = kTruncated;
        return false;
    }
    const std::uint16_t version = bigEndian16(file, offset::version);

    // The data offset comes from the file; the C64 data it points at (and the
    // load address in front of it, when the header has none) must lie inside
    // the file. A file whose data starts at or beyond its end is cut short.
    std::size_t dataOffset = bigEndian16(file, offset::dataOffset);
    std::uint16_t loadAddress = bigEndian16(file, offset::loadAddress);
    if (loadAddress == 0) {
        if (dataOffset + 2 > file.size()) {
            info_.formatName = kTruncated;
            return false;
        }
        loadAddress = static_cast<std::uint16_t>(file[dataOffset] | (file[dataOffset + 1] << 8));
        dataOffset += 2;
    }
    if (dataOffset >= file.size()) {
        info_.formatName = kTruncated;
        return false;
    }

    dataOffset_ = static_cast<std::uint32_t>(dataOffset);
    info_.loadAddress = loadAddress;
    info_.initAddress = bigEndian16(file, offset::initAddress);
    info_.playAddress = bigEndian16(file, offset::playAddress);
    info_.songCount = std::min<std::uint16_t>(bigEndian16(file, offset::songs), maxSongs);
    info_.defaultSong = bigEndian16(file, offset::startSong);

    info_.needsMusPlayer = false;
    info_.playSidSpecific = false;
    if (version == 2) {
        const std::uint8_t flags = file[offset::flags + 1];
        info_.needsMusPlayer = (flags & 0x01) != 0;
        info_.playSidSpecific = (flags & 0x02) != 0;
        info_.clock = (flags >> 2) & 0x03;
        info_.sidModel = (flags >> 4) & 0x03;
        info_.relocStartPage = file[offset::relocStartPage];
        info_.relocPageCount = file[offset::relocPageCount];
        info_.reservedWord = bigEndian16(file, offset::reserved);
    } else {
        // Version 1 headers end at 118: those bytes are already C64 data.
        info_.clock = 0;
        info_.sidModel = 0;
        info_.relocStartPage = 0;
        info_.relocPageCount = 0;
        info_.reservedWord = 0;
    }
    // After the flags, so that every song gets the tune's clock.
    setSongSpeeds(bigEndian32(file, offset::speed));

    if (info_.initAddress == 0) {
        info_.initAddress = info_.loadAddress;
    }

    info_.title = storeText(0, file.subspan(offset::name, kTextFieldLength), kMaxTextLength);
    info_.author = storeText(1, file.subspan(offset::author, kTextFieldLength), kMaxTextLength);
    info_.copyright = storeText(2, file.subspan(offset::copyright, kTextFieldLength), kMaxTextLength);
    info_.infoStrings[0] = info_.title;
    info_.infoStrings[1] = info_.author;
    info_.infoStrings[2] = info_.copyright;
    info_.infoStringCount = 3;

    info_.formatName = kPsidName;
    return true;
}

bool Tune::writePsid(std::ostream& out, std::span<const std::uint8_t> dataFile) {
    // The C64 data is taken from dataFile at the data offset; refuse a buffer
    // that does not hold it rather than read past its end.
    if (dataOffset_ > info_.dataFileLength || dataFile.size() < info_.dataFileLength) {
        return false;
    }

    std::uint8_t header[kWrittenHeaderLength] = {};
    std::memcpy(header, "PSID", 4);
    putBigEndian16(header + offset::version, 2);
    putBigEndian16(header + offset::dataOffset, kWrittenHeaderLength);
    putBigEndian16(header + offset::loadAddress, 0);  // the data carries it
    putBigEndian16(header + offset::initAddress, info_.initAddress);
    putBigEndian16(header + offset::playAddress, info_.playAddress);
    putBigEndian16(header + offset::songs, info_.songCount);
    putBigEndian16(header + offset::startSong, info_.defaultSong);

    // The speed word has room for 32 songs; later songs repeat its bits.
    putBigEndian32(header + offset::speed, songSpeedWord());

    putText(header + offset::name, info_.title);
    putText(header + offset::author, info_.author);
    putText(header + offset::copyright, info_.copyright);

    header[offset::flags] = 0;
    header[offset::flags + 1] =
        static_cast<std::uint8_t>((info_.needsMusPlayer ? 0x01 : 0) | (info_.playSidSpecific ? 0x02 : 0) |
                                  ((info_.clock & 0x03) << 2) | ((info_.sidModel & 0x03) << 4));
    header[offset::relocStartPage] = info_.relocStartPage;
    header[offset::relocPageCount] = info_.relocPageCount;
    putBigEndian16(header + offset::reserved, info_.reservedWord);

    const std::uint8_t loadAddress[2] = {static_cast<std::uint8_t>(info_.loadAddress),
                                         static_cast<std::uint8_t>(info_.loadAddress >> 8)};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(loadAddress), sizeof loadAddress);
    out.write(reinterpret_cast<const char*>(dataFile.data() + dataOffset_),
              static_cast<std::streamsize>(info_.dataFileLength - dataOffset_));
    return static_cast<bool>(out);
}

}  // namespace resonote
