// The tune loader: reading a file (through the PowerPacker decoder), format
// detection with the companion-file search, and the song and memory
// operations the emulator uses.
//
// Detection order: PSID/RSID, then MUS (both one-file formats); a file whose
// one-file magic is recognised but that cannot be used ends detection with
// the reader's message. Otherwise the file is
// asked whether it is an info text file or an Amiga icon. If it is neither it
// is taken as raw C64 data and its info file is searched next to it by
// extension; if it is one, its data file is searched the same way.
#include "tune/tune.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>

#include "tune/file_reading.h"
#include "tune/little_endian.h"
#include "tune/path_text.h"
#include "tune/powerpacker.h"

namespace resonote {

namespace {

constexpr char kCannotOpen[] = "ERROR: Could not open file for binary input";
constexpr char kNotFound[] = "ERROR: No such file or directory";
constexpr char kNoPermission[] = "ERROR: Permission denied";
constexpr char kNotRegular[] = "ERROR: Not a regular file";
constexpr char kNotOneFile[] =
    "ERROR: Could not determine file format (a tune of two files must be read from its files)";
constexpr char kFileTooLarge[] = "ERROR: File larger than 64 MiB; not a tune";
constexpr char kNoMemory[] = "ERROR: Not enough free memory";
constexpr char kCannotLoad[] = "ERROR: Could not load input file";
constexpr char kEmpty[] = "ERROR: File is empty";
constexpr char kUnknownFormat[] = "ERROR: Could not determine file format";
constexpr char kNoDataFile[] = "ERROR: Did not find the corresponding data file";
constexpr char kTooBig[] = "ERROR: Music data size exceeds C64 memory";
constexpr char kSongTooHigh[] = "WARNING: Selected song number was too high";
constexpr char kNoErrors[] = "No errors";

// Companion extensions in the order they are tried. The empty extension is
// the bare base name; lower case comes before upper case for the common ones.
constexpr const char* kExtensionList[] = {
    ".sid", ".dat", ".inf", "",      ".DAT",  ".SID",  ".INF",  ".c64",
    ".prg", ".C64", ".PRG", ".info", ".INFO", ".data", ".DATA",
};

}  // namespace

Tune::Tune() { reset(); }

Tune::Tune(const std::string& fileName) {
    reset();
    open(fileName);
}

Tune::~Tune() = default;

void Tune::reset() {
    ok_ = false;
    info_ = TuneInfo{};
    std::memset(speedTable_, 0, sizeof speedTable_);
    std::memset(clockTable_, 0, sizeof clockTable_);
    std::memset(textSlots_, 0, sizeof textSlots_);
    dataCache_ = {};
    cacheValid_ = false;
    dataOffset_ = 0;
    refusal_ = nullptr;
}

bool Tune::open(const std::string& fileName) {
    reset();
    detectFromFiles(fileName);
    return ok_;
}

bool Tune::openData(std::span<const std::uint8_t> bytes, const std::string& fileName) {
    reset();
    if (bytes.size() > maxFileSize) {
        info_.statusText = kFileTooLarge;
        return false;
    }
    PowerPackerDecoder decoder;
    std::vector<std::uint8_t> decoded;
    if (decoder.decode(bytes, decoded)) {
        bytes = decoded;
    } else if (decoder.wasPacked()) {
        info_.statusText = decoder.message();
        return false;
    }
    if (bytes.empty()) {
        info_.statusText = kEmpty;
        return false;
    }
    ok_ = true;
    info_.statusText = kNoErrors;
    if (readOneFileFormat(bytes)) {
        acceptTune(&fileName, nullptr, bytes);
        return ok_;
    }
    decline(refusal_ != nullptr ? refusal_ : kNotOneFile);
    return false;
}

bool Tune::readOneFileFormat(std::span<const std::uint8_t> file) {
    return readPsid(file) || (refusal_ == nullptr && readMus(file));
}

void Tune::decline(const char* status) {
    info_.formatName = "N/A";
    info_.statusText = status;
    ok_ = false;
}

bool Tune::isNotATune() const {
    const char* status = info_.statusText;
    return !ok_ && (status == kUnknownFormat || status == kEmpty || status == kNotOneFile);
}

bool Tune::getInfo(TuneInfo& info) const {
    info = info_;
    return true;
}

std::span<const std::uint8_t> Tune::cachedData() const {
    if (!cacheValid_) {
        return {};
    }
    return {dataCache_.data(), dataCache_.size()};
}

std::uint32_t Tune::loadFile(const std::string& path, std::vector<std::uint8_t>& buffer) {
    std::uint64_t length = 0;
    int systemError = 0;
    switch (readRegularFile(path, maxFileSize, buffer, length, systemError)) {
    case FileReadResult::ok: break;
    case FileReadResult::cannotOpen:
        info_.statusText = systemError == ENOENT ? kNotFound : systemError == EACCES ? kNoPermission : kCannotOpen;
        return 0;
    case FileReadResult::notRegular: info_.statusText = kNotRegular; return 0;
    case FileReadResult::tooLarge: info_.statusText = kFileTooLarge; return 0;
    case FileReadResult::cannotRead: info_.statusText = kCannotLoad; return 0;
    }

    PowerPackerDecoder decoder;
    std::vector<std::uint8_t> decoded;
    if (decoder.decode(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length)), decoded)) {
        // The decompressed length is 24 bits, below the file limit.
        buffer = std::move(decoded);
        info_.statusText = decoder.message();
        if (buffer.empty()) {
            info_.statusText = kEmpty;
            ok_ = false;
            return 0;
        }
        ok_ = true;
        return static_cast<std::uint32_t>(buffer.size());
    }
    if (decoder.wasPacked()) {
        buffer = {};
        info_.statusText = decoder.message();
        return 0;
    }
    if (length == 0) {
        buffer = {};
        info_.statusText = kEmpty;
        ok_ = false;
        return 0;
    }
    info_.statusText = kNoErrors;
    ok_ = true;
    return static_cast<std::uint32_t>(length);
}

void Tune::detectFromFiles(const std::string& path) {
    // The named file and the companion candidate live only while loading:
    // the tune keeps its own copy of the data file.
    std::vector<std::uint8_t> fileBuffer;
    std::vector<std::uint8_t> companionBuffer;
    const std::uint32_t fileLength = loadFile(path, fileBuffer);
    if (fileLength == 0) {
        decline(info_.statusText);  // loadFile's reason
        return;
    }
    const std::span<const std::uint8_t> file(fileBuffer.data(), fileLength);

    if (readOneFileFormat(file)) {
        acceptTune(&path, nullptr, file);
        return;
    }
    if (refusal_ != nullptr) {
        decline(refusal_);
        return;
    }

    // Is the named file the info half of a pair, or the data half?
    const bool isInfoFile = readInfoFile({}, file) || readIcon({}, file);

    for (const char* extension : kExtensionList) {
        std::string candidate;
        try {
            candidate = makeCompanionName(path, extension);
        } catch (const std::bad_alloc&) {
            info_.statusText = kNoMemory;
            ok_ = false;
            return;
        }
        if (equalsIgnoringCase(candidate, path)) {
            continue;
        }
        const std::uint32_t candidateLength = loadFile(candidate, companionBuffer);
        if (candidateLength == 0) {
            continue;
        }
        const std::span<const std::uint8_t> companion(companionBuffer.data(), candidateLength);
        if (!isInfoFile) {
            if (readInfoFile(file, companion) || readIcon(file, companion)) {
                acceptTune(&path, &candidate, file);
                return;
            }
        } else if (readInfoFile(companion, file) || readIcon(companion, file)) {
            acceptTune(&candidate, &path, companion);
            return;
        }
    }

    decline(isInfoFile ? kNoDataFile : kUnknownFormat);
}

std::string Tune::makeCompanionName(const std::string& path, const char* extension) {
    // Only the file name's '.' counts: a '.' in a directory name is not the
    // start of an extension.
    const std::string_view name = fileNamePart(path);
    const std::size_t nameStart = path.size() - name.size();
    std::string candidate = path.substr(0, nameStart + extensionPosition(name));
    candidate += extension;
    return candidate;
}

void Tune::acceptTune(const std::string* dataFileName, const std::string* infoFileName,
                      std::span<const std::uint8_t> data) {
    info_.directory.clear();
    info_.dataFileName.clear();
    info_.infoFileName.clear();
    try {
        if (dataFileName != nullptr) {
            info_.directory = directoryPart(*dataFileName);
            info_.dataFileName = fileNamePart(*dataFileName);
        }
        if (infoFileName != nullptr) {
            info_.infoFileName = fileNamePart(*infoFileName);
        }
    } catch (const std::bad_alloc&) {
        info_.statusText = kNoMemory;
        ok_ = false;
        return;
    }

    if (info_.songCount > maxSongs) {
        info_.songCount = maxSongs;
    } else if (info_.songCount == 0) {
        info_.songCount = 1;
    }
    if (info_.defaultSong > info_.songCount || info_.defaultSong == 0) {
        info_.defaultSong = 1;
    }

    info_.dataFileLength = static_cast<std::uint32_t>(data.size());
    // Taken unsigned: a data offset beyond the end shows up as a huge length,
    // which placeInMemory refuses.
    info_.c64DataLength = info_.dataFileLength - dataOffset_;

    cacheData(data);
}

void Tune::cacheData(std::span<const std::uint8_t> data) {
    dataCache_ = {};
    cacheValid_ = false;
    try {
        dataCache_.assign(data.begin(), data.end());
    } catch (const std::bad_alloc&) {
        info_.statusText = kNoMemory;
        ok_ = false;
        return;
    }
    if (data.size() >= 2 && dataOffset_ <= data.size() - 2) {
        const unsigned first = littleEndianWord(data[dataOffset_], data[dataOffset_ + 1]);
        info_.loadAddressRepeated = first == ((info_.loadAddress + 2u) & 0xFFFFu);
    }
    cacheValid_ = true;
    info_.statusText = kNoErrors;
    ok_ = true;
}

void Tune::setSongSpeeds(std::uint32_t speedWord) {
    const int songs = std::min<int>(info_.songCount, maxSongs);
    for (int i = 0; i < songs; ++i) {
        speedTable_[i] = (speedWord >> (i % 32)) & 1u ? ciaSpeed : 0;
        clockTable_[i] = info_.clock;
    }
}

std::uint32_t Tune::songSpeedWord() const {
    std::uint32_t word = 0;
    const int songs = std::min<int>(info_.songCount, 32);
    for (int i = 0; i < songs; ++i) {
        if (speedTable_[i] == ciaSpeed) {
            word |= std::uint32_t{1} << i;
        }
    }
    return word;
}

std::uint16_t Tune::selectSong(std::uint16_t song) {
    if (song == 0) {
        song = info_.defaultSong;
    } else if (song > info_.songCount || song > maxSongs) {
        info_.statusText = kSongTooHigh;
        song = info_.defaultSong;
    }
    // Only an empty Tune has no default song; there is nothing to select.
    if (song == 0 || song > maxSongs) {
        return 0;
    }
    info_.songSpeed = speedTable_[song - 1];
    info_.songClock = clockTable_[song - 1];
    info_.speedText = info_.songSpeed != 0 ? "CIA 1 Timer A" : "VBI";
    info_.currentSong = song;
    return song;
}

bool Tune::placeInMemory(C64MemoryImage memory) {
    if (!cacheValid_ || !ok_) {
        ok_ = false;
        return false;
    }
    if (info_.c64DataLength > c64MemorySize || dataOffset_ > dataCache_.size() ||
        info_.c64DataLength > dataCache_.size() - dataOffset_) {
        info_.statusText = kTooBig;
        ok_ = false;
        return false;
    }
    const std::uint8_t* source = dataCache_.data() + dataOffset_;
    const std::size_t length = info_.c64DataLength;
    // Data running past $FFFF continues at $0000, as the address bus wraps.
    const std::size_t firstPart = std::min(length, c64MemorySize - info_.loadAddress);
    std::copy_n(source, firstPart, memory.data() + info_.loadAddress);
    std::copy_n(source + firstPart, length - firstPart, memory.data());
    ok_ = true;
    return true;
}

const char* Tune::storeText(int slot, std::span<const std::uint8_t> text, std::size_t maxLength) {
    char* target = textSlots_[slot];
    const std::size_t limit = std::min({maxLength, text.size(), std::size_t{textSlotSize - 1}});
    std::size_t n = 0;
    while (n < limit && text[n] != 0) {
        target[n] = static_cast<char>(text[n]);
        ++n;
    }
    std::memset(target + n, 0, textSlotSize - n);
    return target;
}

}  // namespace resonote
