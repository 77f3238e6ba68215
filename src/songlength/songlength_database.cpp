// Loading, indexing and searching the song-length database.
#include "songlength/songlength_database.h"

#include "tune/file_reading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>

namespace resonote {

namespace {

constexpr char kNoMemory[] = "Not enough memory!";
constexpr char kNoError[] = "No error.";
constexpr char kNoEntry[] = "No database entry for this sidtune!";
constexpr char kSongTooHigh[] = "Requested song number too high! Wrong songlengths file version?";

constexpr std::size_t kKeyLength = 32;

// "Failed to open NAME: REASON" or "Failed to read NAME!", with the name of
// the file actually given.
std::string readFailure(const std::string& path, FileReadResult result, int systemError) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string message;
    switch (result) {
    case FileReadResult::cannotOpen:
        message = "Failed to open ";
        message += name;
        message += ": ";
        message += std::strerror(systemError);
        break;
    case FileReadResult::notRegular:
        message = "Failed to open ";
        message += name;
        message += ": not a regular file";
        break;
    case FileReadResult::tooLarge:
        message = name;
        message += " is larger than 512 MiB; not a song-length database";
        break;
    default:
        message = "Failed to read ";
        message += name;
        message += '!';
        break;
    }
    return message;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

bool isAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Sorts the entries by their whole text, byte by byte. Comparing the first
// eight bytes as one big-endian number orders most pairs without touching
// the text again (keys are hexadecimal digests, so they rarely share eight
// leading characters); only ties fall back to the full comparison.
void sortIndex(std::vector<const char*>& index) {
    struct Keyed {
        std::uint64_t prefix;
        const char* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(index.size());
    for (const char* entry : index) {
        std::uint64_t prefix = 0;
        for (int i = 0; i < 8; ++i) {  // entries begin with 32 key characters
            prefix = (prefix << 8) | static_cast<unsigned char>(entry[i]);
        }
        keyed.push_back({prefix, entry});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : std::strcmp(a.entry, b.entry) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        index[i] = keyed[i].entry;
    }
}

}  // namespace

void SonglengthDatabase::forget() {
    text_ = {};
    index_ = {};
    ready_ = false;
}

bool SonglengthDatabase::load(const std::string& path) {
    forget();
    path_ = path;

    std::uint64_t size = 0;
    int systemError = 0;
    const FileReadResult read = readRegularFile(path, maxFileSize, text_, size, systemError);
    if (read != FileReadResult::ok || size == 0) {
        forget();
        loadMessage_ = readFailure(path, read, systemError);
        message_ = loadMessage_.c_str();
        return false;
    }
    message_ = kNoError;
    try {
        buildIndex();
    } catch (const std::bad_alloc&) {
        forget();
        message_ = kNoMemory;
        return false;
    }
    ready_ = true;
    return true;
}

void SonglengthDatabase::buildIndex() {
    char* p = text_.data();
    char* const end = text_.data() + text_.size() - 1;  // the terminator is not text
    while (p < end && *p != '\0') {
        if (*p != '[' && *p != ';') {
            std::size_t count = 0;
            while (count < kKeyLength && p + count < end && isAlphanumeric(p[count])) {
                ++count;
            }
            if (count == kKeyLength && p + count < end && p[count] == '=') {
                index_.push_back(p);
            }
        }
        // To the end of the line (the text is NUL-terminated, so the scan
        // stops at the end at the latest); a NUL in the file ends the text.
        p += std::strcspn(p, "\r\n");
        if (p < end && *p == '\0') {
            break;
        }
        while (p < end && isLineEnd(*p)) {
            *p++ = '\0';
        }
    }
    sortIndex(index_);
}

bool SonglengthDatabase::lookup(std::string_view fingerprint, int song, int& seconds) {
    message_ = kNoEntry;
    seconds = 0;
    if (!ready_ || index_.empty() || fingerprint.size() < kKeyLength || fingerprint.data() == nullptr) {
        return false;
    }
    // Entries are NUL-terminated, so comparing n bytes never reads past one:
    // the comparison stops at the first difference, at the latest at its NUL.
    const std::size_t n = fingerprint.size();
    auto compare = [&](const char* entry) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto e = static_cast<unsigned char>(entry[i]);
            const auto f = static_cast<unsigned char>(fingerprint[i]);
            if (e != f) {
                return e < f ? -1 : 1;
            }
            if (e == 0) {
                return 0;
            }
        }
        return 0;
    };
    const auto found = std::lower_bound(index_.begin(), index_.end(), fingerprint,
                                        [&](const char* entry, std::string_view) { return compare(entry) < 0; });
    if (found == index_.end() || compare(*found) != 0) {
        return false;
    }

    const char* p = *found + n;
    while (*p != '\0' && (isWhitespace(*p) || *p == '=')) {
        ++p;
    }
    for (int skip = 1; skip < song; ++skip) {
        if (*p == '\0') {
            message_ = kSongTooHigh;
            return false;
        }
        while (*p != '\0' && !isWhitespace(*p)) {
            ++p;
        }
        while (*p != '\0' && isWhitespace(*p)) {
            ++p;
        }
    }
    if (*p == '\0') {
        message_ = kSongTooHigh;
        return false;
    }
    seconds = parseSongTime(p);
    message_ = kNoError;
    return true;
}

int parseSongTime(std::string_view value) {
    // Large enough for any real song, small enough that total * 60 + digits
    // never overflows.
    constexpr std::int64_t limit = std::numeric_limits<int>::max() / 64;
    std::int64_t total = 0;
    bool digits = false;
    std::size_t i = 0;
    for (int part = 0; part < 2; ++part) {
        if (i < value.size() && isDigit(value[i])) {
            digits = true;
            std::int64_t number = 0;
            while (i < value.size() && isDigit(value[i])) {
                number = std::min<std::int64_t>(number * 10 + (value[i] - '0'), limit);
                ++i;
            }
            total = std::min(total + number, limit);
        }
        if (i < value.size() && value[i] == ':') {
            ++i;
            total = std::min(total * 60, limit);
        }
    }
    if (!digits) {
        return 0;
    }
    return total == 0 ? 1 : static_cast<int>(total);
}

}  // namespace resonote
