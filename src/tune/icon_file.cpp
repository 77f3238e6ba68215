// Amiga Workbench icon (".info") whose tool types describe a raw C64 data
// file, as the Amiga's PlaySID keeps its tunes.
//
// The icon is a disk object (78 bytes, big-endian) followed by up to two
// render structures with their data, the default tool text and the tool type
// table. The tool types are texts such as "ADDRESS=0000,1000,1003",
// "SONGS=3,1", "SPEED=0", "NAME=...", "AUTHOR=...", "COPYRIGHT=..." and
// optionally "SIDSONG=YES"; all six of the others must be present.
//
// Every size in an icon comes from the file, so every number is read through
// a BufferCursor, and every skip and every tool type text is checked against
// the icon's length first.
#include <cstdint>
#include <string_view>

#include "tune/buffer_cursor.h"
#include "tune/info_text.h"
#include "tune/path_text.h"
#include "tune/tune.h"

namespace resonote {

namespace {

// Disk object fields (offsets from the start of the icon).
constexpr std::size_t kDiskObjectLength = 78;
constexpr std::size_t kGadgetFlagsLow = 17;  // bit 2 (GADGIMAGE): renders are images
constexpr std::size_t kGadgetRender = 22;
constexpr std::size_t kSelectRender = 26;
constexpr std::size_t kObjectType = 48;
constexpr std::size_t kDefaultTool = 50;
constexpr std::size_t kToolTypes = 54;
constexpr std::uint16_t kIconMagic = 0xE310;
constexpr std::uint8_t kProjectIcon = 4;

constexpr std::size_t kImageLength = 20;
constexpr std::size_t kBorderLength = 16;
constexpr std::size_t kMaxToolTypeLength = 64;
constexpr std::size_t kMaxTextLength = 31;

// Bytes of bitmap data after an image structure at `at`: one 16-bit word per
// 16 pixels of each row, for each plane that plane pick selects among the
// lowest `depth` bits.
std::uint64_t imageDataLength(BufferCursor& icon, std::size_t at) {
    const std::uint64_t width = icon.bigEndian16(at + 4);
    const std::uint64_t height = icon.bigEndian16(at + 6);
    const unsigned depth = icon.bigEndian16(at + 8);
    const std::uint8_t planePick = icon[at + 14];
    unsigned planes = 0;
    for (unsigned bit = 0; bit < depth && bit < 8; ++bit) {
        planes += (planePick >> bit) & 1u;
    }
    return (width + 15) / 16 * height * planes * 2;
}

// Coordinate pairs of a border structure at `at`, 4 bytes each.
std::uint64_t borderDataLength(BufferCursor& icon, std::size_t at) { return std::uint64_t{icon[at + 7]} * 4; }

}  // namespace

bool Tune::readIcon(std::span<const std::uint8_t> data, std::span<const std::uint8_t> iconFile) {
    info_.formatName = "";
    if (iconFile.size() <= kDiskObjectLength) {
        return false;
    }
    BufferCursor icon(iconFile.data(), iconFile.size());
    const std::uint64_t length = icon.length();
    if (icon.bigEndian16(0) != kIconMagic || icon.bigEndian16(2) != 1 || icon[kObjectType] != kProjectIcon) {
        return false;
    }

    // Step over the renders. Each structure must lie inside the icon before
    // its fields are believed; the data sizes are then checked as a whole.
    const bool images = (icon[kGadgetFlagsLow] & 0x04) != 0;
    const std::size_t structureLength = images ? kImageLength : kBorderLength;
    std::uint64_t position = kDiskObjectLength;
    for (std::size_t reference : {kGadgetRender, kSelectRender}) {
        if (icon.bigEndian32(reference) == 0) {
            continue;
        }
        if (position + structureLength >= length) {
            return false;
        }
        const auto at = static_cast<std::size_t>(position);
        position += structureLength + (images ? imageDataLength(icon, at) : borderDataLength(icon, at));
    }
    if (position >= length) {
        return false;  // nothing left for the texts
    }
    std::size_t at = static_cast<std::size_t>(position);
    const auto remaining = [&] { return static_cast<std::size_t>(length) - at; };

    // The default tool: a length and that many bytes. Icons without one (a
    // null reference in the disk object) store no text for it.
    if (icon.bigEndian32(kDefaultTool) != 0) {
        const std::uint64_t toolLength = icon.bigEndian32(at);
        if (!icon.ok() || 4 + toolLength > remaining()) {
            return false;
        }
        at += static_cast<std::size_t>(4 + toolLength);
    }
    if (icon.bigEndian32(kToolTypes) == 0) {
        return false;  // no tool types at all
    }

    dataOffset_ = 0;
    info_.needsMusPlayer = false;
    info_.infoStringCount = 0;
    std::uint32_t speedWord = 0;
    unsigned found = 0;

    // The table size counts one 4-byte slot per text plus the end mark.
    const std::uint32_t tableSize = icon.bigEndian32(at);
    if (!icon.ok() || remaining() < 4) {
        return false;
    }
    at += 4;
    const std::int64_t toolTypeCount = std::int64_t{tableSize / 4} - 1;
    if (toolTypeCount <= 0) {
        return false;
    }

    for (std::int64_t t = 0; t < toolTypeCount; ++t) {
        const std::uint32_t textLength = icon.bigEndian32(at);
        if (!icon.ok() || remaining() < 4) {
            return false;
        }
        at += 4;
        if (textLength > kMaxToolTypeLength || textLength > remaining()) {
            return false;
        }
        const std::string_view toolType = infotext::asText(iconFile.subspan(at, textLength));
        at += textLength;
        const auto after = [&toolType](std::string_view key) { return toolType.substr(key.size()); };

        if (startsWithKeyword(toolType, "ADDRESS=")) {
            // A number that runs off the end of a text stored without its NUL
            // makes the icon unreadable.
            infotext::NumberScanner numbers(after("ADDRESS="));
            if (numbers.readHex(info_.loadAddress) == infotext::NumberEnd::End ||
                numbers.readHex(info_.initAddress) == infotext::NumberEnd::End ||
                numbers.readHex(info_.playAddress) == infotext::NumberEnd::End) {
                return false;
            }
            found |= infotext::kAddressMark;
        } else if (startsWithKeyword(toolType, "SONGS=")) {
            infotext::readSongs(after("SONGS="), info_.songCount, info_.defaultSong);
            found |= infotext::kSongsMark;
        } else if (startsWithKeyword(toolType, "SPEED=")) {
            speedWord = infotext::readSpeed(after("SPEED="));
            found |= infotext::kSpeedMark;
        } else if (const infotext::TextKey* key = infotext::findTextKey(toolType)) {
            info_.*key->field = info_.infoStrings[static_cast<std::size_t>(key->slot)] =
                storeText(key->slot, infotext::asBytes(after(key->key)), kMaxTextLength);
            found |= key->mark;
        } else if (startsWithKeyword(toolType, "SIDSONG=YES")) {
            info_.needsMusPlayer = true;
        }
    }
    if (found != infotext::kAllMarks) {
        return false;  // none, or only some, of the required tool types
    }

    setSongSpeeds(speedWord);
    if (info_.loadAddress == 0 && !data.empty()) {
        if (data.size() < 2) {
            return false;
        }
        info_.loadAddress = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        dataOffset_ = 2;
    }
    if (info_.initAddress == 0) {
        info_.initAddress = info_.loadAddress;
    }
    info_.infoStringCount = 3;
    info_.formatName = "Raw plus PlaySID icon tooltype file (INFO)";
    return true;
}

}  // namespace resonote
