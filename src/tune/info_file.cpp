// MELODEX info text file: the tune information of a raw C64 data file, kept
// in a small text file beside it.
//
//   MELODEX INFOFILE
//   ADDRESS=0000,1000,1003     load, init, play (hex); load 0: the data
//   SONGS=3,1                  file begins with its load address
//   SPEED=00000001             bit i set: song i + 1 on the CIA timer
//   NAME=... AUTHOR=... COPYRIGHT=...
//   SIDSONG=YES                the data is Sidplayer music
//
// Keys are found at the start of a line in any case, with blanks anywhere in
// the line ignored; lines end at LF, CR or CR LF, the text at a NUL.
#include <array>
#include <string_view>

#include "tune/info_text.h"
#include "tune/path_text.h"
#include "tune/tune.h"

namespace resonote {

namespace {

constexpr std::string_view kInfoMagic = "MELODEX INFOFILE";
constexpr std::size_t kMinimumLength = 18;
constexpr std::size_t kKeyCopyLength = 80;
constexpr std::size_t kTextLength = 80;

// Splits a text into lines at LF, CR or CR LF.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (position_ >= text_.size()) {
            return false;
        }
        const std::size_t end = text_.find_first_of("\r\n", position_);
        if (end == std::string_view::npos) {
            line = text_.substr(position_);
            position_ = text_.size();
            return true;
        }
        line = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (text_[end] == '\r' && position_ < text_.size() && text_[position_] == '\n') {
            ++position_;
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// The first characters of a line with all blanks taken out: what the keys
// are matched against.
std::string_view keyCopy(std::string_view line, std::array<char, kKeyCopyLength + 1>& buffer) {
    std::size_t n = 0;
    for (char c : line) {
        if (n == kKeyCopyLength) {
            break;
        }
        if (!infotext::isBlank(c)) {
            buffer[n++] = c;
        }
    }
    buffer[n] = '\0';
    return {buffer.data(), n};
}

// The raw text after the first '=' of a line.
std::string_view valueOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
}

}  // namespace

bool Tune::readInfoFile(std::span<const std::uint8_t> data, std::span<const std::uint8_t> info) {
    info_.formatName = "";
    if (info.size() < kMinimumLength || !startsWithKeyword(infotext::asText(info), kInfoMagic)) {
        return false;
    }

    dataOffset_ = 0;
    info_.needsMusPlayer = false;
    info_.infoStringCount = 0;
    std::uint32_t speedWord = 0;
    unsigned found = 0;

    std::string_view text = infotext::asText(info);
    text = text.substr(0, text.find('\0'));
    LineReader lines(text);
    std::string_view line;
    lines.next(line);  // the MELODEX INFOFILE line itself

    std::array<char, kKeyCopyLength + 1> keyBuffer{};
    bool parseEnded = false;
    while (!parseEnded && lines.next(line)) {
        const std::string_view key = keyCopy(line, keyBuffer);
        if (found == infotext::kAllMarks) {
            // Once all six keys are known later lines change nothing, except
            // the Sidplayer mark: it may come after them (a written info file
            // has it last), and a tune that lost it would be started without
            // its player.
            if (startsWithKeyword(key, "SIDSONG=YES")) {
                info_.needsMusPlayer = true;
                break;
            }
            continue;
        }
        if (startsWithKeyword(key, "ADDRESS=")) {
            // A line that ends inside the load or init address ends the whole
            // parse; what was read so far is kept.
            infotext::NumberScanner numbers(valueOf(line));
            if (numbers.readHex(info_.loadAddress) != infotext::NumberEnd::Separator ||
                numbers.readHex(info_.initAddress) != infotext::NumberEnd::Separator) {
                parseEnded = true;
                continue;
            }
            numbers.readHex(info_.playAddress);
            found |= infotext::kAddressMark;
        } else if (const infotext::TextKey* textKey = infotext::findTextKey(key)) {
            info_.*textKey->field = info_.infoStrings[static_cast<std::size_t>(textKey->slot)] =
                storeText(textKey->slot, infotext::asBytes(valueOf(line)), kTextLength);
            found |= textKey->mark;
        } else if (startsWithKeyword(key, "SONGS=")) {
            infotext::readSongs(valueOf(line), info_.songCount, info_.defaultSong);
            found |= infotext::kSongsMark;
        } else if (startsWithKeyword(key, "SPEED=")) {
            speedWord = infotext::readSpeed(valueOf(line));
            found |= infotext::kSpeedMark;
        } else if (startsWithKeyword(key, "SIDSONG=YES")) {
            info_.needsMusPlayer = true;
        }
    }
    if (found == 0) {
        return false;  // a SIDSONG=YES line alone does not make an info file
    }

    setSongSpeeds(speedWord);
    if (info_.loadAddress == 0 && data.size() >= 2) {
        info_.loadAddress = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        dataOffset_ = 2;
    }
    if (info_.initAddress == 0) {
        info_.initAddress = info_.loadAddress;
    }
    info_.infoStringCount = 3;
    info_.formatName = "Raw plus MELODEX ASCII text file (SID)";
    return true;
}

}  // namespace resonote
