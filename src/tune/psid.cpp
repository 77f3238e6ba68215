// PSID and RSID one-file formats: reading PSID versions 1 to 4 and RSID
// versions 2 to 4.
//
// The header layout is in psid_header.h. A file with either magic is this
// reader's: when it cannot be used (cut short, an unknown version, an RSID
// header that breaks the format's fixed fields, a BASIC program) the reader
// declines it with a message that says so.
#include "tune/psid_header.h"
#include "tune/tune.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace resonote {

namespace {

constexpr char kPsidName[] = "PlaySID one-file format (PSID)";
constexpr char kRsidName[] = "Real C64 one-file format (RSID)";
constexpr char kTruncated[] = "ERROR: PSID file is most likely truncated";
constexpr char kRsidTruncated[] = "ERROR: RSID file is most likely truncated";
constexpr char kBasicTune[] = "ERROR: BASIC tunes are not supported (they need the C64 BASIC ROM)";
constexpr char kRsidLoadAddress[] = "ERROR: RSID header is damaged: its load address must be 0 (the data carries it)";
constexpr char kRsidPlayAddress[] = "ERROR: RSID header is damaged: its play address must be 0";
constexpr char kRsidSpeed[] = "ERROR: RSID header is damaged: its speed word must be 0";
constexpr char kRsidLowLoad[] = "ERROR: RSID header is damaged: the tune loads below $07E8";
constexpr char kRsidInit[] = "ERROR: RSID header is damaged: the init address lies outside $07E8-$9FFF and $C000-$CFFF";
constexpr char kPsidVersionOutOfRange[] = "ERROR: PSID header is damaged: its version number is far out of range";
constexpr char kRsidVersionOutOfRange[] = "ERROR: RSID header is damaged: its version number is far out of range";

// "ERROR: PSID version 5 is not supported" and the like for versions 0-15,
// built once: status texts are constants of the program, so that a copied
// TuneInfo never points into a Tune that is gone.
constexpr std::uint16_t kVersionTextCount = 16;
using VersionText = std::array<char, 48>;

constexpr std::array<VersionText, kVersionTextCount> versionTexts(std::string_view magic) {
    std::array<VersionText, kVersionTextCount> texts{};
    for (std::size_t version = 0; version < texts.size(); ++version) {
        VersionText& text = texts[version];
        std::size_t length = 0;
        const auto append = [&](std::string_view part) {
            for (const char c : part) text[length++] = c;
        };
        append("ERROR: ");
        append(magic);
        append(" version ");
        if (version >= 10) text[length++] = static_cast<char>('0' + version / 10);
        text[length++] = static_cast<char>('0' + version % 10);
        append(" is not supported");
    }
    return texts;
}

constexpr std::array<VersionText, kVersionTextCount> kPsidVersionTexts = versionTexts("PSID");
constexpr std::array<VersionText, kVersionTextCount> kRsidVersionTexts = versionTexts("RSID");

constexpr std::size_t kMinimumLength = 126;
constexpr std::size_t kTextFieldLength = psid_header::textFieldLength;
constexpr std::size_t kMaxTextLength = kTextFieldLength - 1;  // room for the NUL

namespace offset = psid_header;

std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bigEndian16(bytes, at)} << 16) | bigEndian16(bytes, at + 2);
}

// The SID at $Dxx0 from its middle byte: $D420-$D7E0 or $DE00-$DFE0 in
// steps of $20 (where the C64's I/O decoding leaves room for a chip); any
// other value, $D400 included, means no such SID.
std::uint16_t extraSidAddress(std::uint8_t middle) {
    const bool even = (middle & 1) == 0;
    const bool valid = even && ((middle >= 0x42 && middle <= 0x7E) || middle >= 0xE0);
    return valid ? static_cast<std::uint16_t>(0xD000 | (middle << 4)) : 0;
}

// An RSID tune starts on a C64 whose BASIC and KERNAL are mapped in: its
// data must lie above the screen and BASIC start area and its init routine
// in RAM that no ROM or I/O hides ($A000-$BFFF and $D000-$FFFF are hidden).
// An init address of 0 means the load address.
const char* rsidAddressProblem(std::uint16_t loadAddress, std::uint16_t initAddress) {
    if (loadAddress < 0x07E8) {
        return kRsidLowLoad;
    }
    const std::uint16_t init = initAddress != 0 ? initAddress : loadAddress;
    const bool inRam = (init >= 0x07E8 && init <= 0x9FFF) || (init >= 0xC000 && init <= 0xCFFF);
    return inRam ? nullptr : kRsidInit;
}

}  // namespace

bool Tune::readPsid(std::span<const std::uint8_t> file) {
    info_.formatName = "";
    const bool rsid = file.size() >= 4 && std::memcmp(file.data(), "RSID", 4) == 0;
    if (!rsid && (file.size() < 4 || std::memcmp(file.data(), "PSID", 4) != 0)) {
        return false;
    }
    // The magic is ours: from here on every refusal says what it found.
    const char* truncated = rsid ? kRsidTruncated : kTruncated;
    if (file.size() < kMinimumLength) {
        info_.formatName = truncated;
        return refuseFormat(truncated);
    }
    const std::uint16_t version = bigEndian16(file, offset::version);
    if (rsid ? version < 2 || version > 4 : version > 4) {
        if (version >= kVersionTextCount) {
            return refuseFormat(rsid ? kRsidVersionOutOfRange : kPsidVersionOutOfRange);
        }
        return refuseFormat((rsid ? kRsidVersionTexts : kPsidVersionTexts)[version].data());
    }
    if (rsid) {
        if (bigEndian16(file, offset::loadAddress) != 0) {
            return refuseFormat(kRsidLoadAddress);
        }
        if (bigEndian16(file, offset::playAddress) != 0) {
            return refuseFormat(kRsidPlayAddress);
        }
        if (bigEndian32(file, offset::speed) != 0) {
            return refuseFormat(kRsidSpeed);
        }
    }

    // The data offset comes from the file; the C64 data it points at (and the
    // load address in front of it, when the header has none) must lie inside
    // the file. A file whose data starts at or beyond its end is cut short.
    std::size_t dataOffset = bigEndian16(file, offset::dataOffset);
    std::uint16_t loadAddress = bigEndian16(file, offset::loadAddress);
    if (loadAddress == 0) {
        if (dataOffset + 2 > file.size()) {
            info_.formatName = truncated;
            return refuseFormat(truncated);
        }
        loadAddress = static_cast<std::uint16_t>(file[dataOffset] | (file[dataOffset + 1] << 8));
        dataOffset += 2;
    }
    if (dataOffset >= file.size()) {
        info_.formatName = truncated;
        return refuseFormat(truncated);
    }
    const std::uint16_t flags = version >= 2 ? bigEndian16(file, offset::flags) : 0;
    if (rsid) {
        // In an RSID file flag bit 1 marks a BASIC program, which runs only
        // on the BASIC interpreter in ROM.
        if (flags & 0x02) {
            return refuseFormat(kBasicTune);
        }
        if (const char* problem = rsidAddressProblem(loadAddress, bigEndian16(file, offset::initAddress))) {
            return refuseFormat(problem);
        }
    }

    dataOffset_ = static_cast<std::uint32_t>(dataOffset);
    info_.rsid = rsid;
    info_.formatVersion = version;
    info_.loadAddress = loadAddress;
    info_.initAddress = bigEndian16(file, offset::initAddress);
    info_.playAddress = bigEndian16(file, offset::playAddress);
    info_.songCount = std::min<std::uint16_t>(bigEndian16(file, offset::songs), maxSongs);
    info_.defaultSong = bigEndian16(file, offset::startSong);

    // Version 1 headers end at 118: the bytes after it are already C64 data,
    // so the flags (and what follows them) count as 0.
    info_.needsMusPlayer = (flags & 0x01) != 0;
    info_.playSidSpecific = !rsid && (flags & 0x02) != 0;
    info_.clock = (flags >> 2) & 0x03;
    info_.sidModel = (flags >> 4) & 0x03;
    info_.relocStartPage = version >= 2 ? file[offset::relocStartPage] : 0;
    info_.relocPageCount = version >= 2 ? file[offset::relocPageCount] : 0;
    info_.reservedWord = version >= 2 ? bigEndian16(file, offset::reserved) : 0;
    readSidFields(version, flags, file[offset::secondSidAddress], file[offset::thirdSidAddress]);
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

    info_.formatName = rsid ? kRsidName : kPsidName;
    return true;
}

void Tune::readSidFields(std::uint16_t version, std::uint16_t flags, std::uint8_t second, std::uint8_t third) {
    info_.sidAddresses = {TuneInfo::kFirstSidAddress, 0, 0};
    info_.sidModels = {info_.sidModel, 0, 0};
    info_.sidCount = 1;
    const std::uint16_t secondAddress = version >= 3 ? extraSidAddress(second) : 0;
    if (secondAddress == 0) {
        return;
    }
    info_.sidAddresses[1] = secondAddress;
    info_.sidModels[1] = (flags >> 6) & 0x03;
    info_.sidCount = 2;
    // A third SID needs a second one, at another address.
    const std::uint16_t thirdAddress = version >= 4 ? extraSidAddress(third) : 0;
    if (thirdAddress == 0 || thirdAddress == secondAddress) {
        return;
    }
    info_.sidAddresses[2] = thirdAddress;
    info_.sidModels[2] = (flags >> 8) & 0x03;
    info_.sidCount = 3;
}

bool Tune::refuseFormat(const char* message) {
    refusal_ = message;
    return false;
}

}  // namespace resonote
