// C64 Sidplayer MUS files: reading them, and the music routine they need.
//
// A MUS file is the memory image of Compute!'s Sidplayer music data: after
// the two-byte load address (which players ignore) come the lengths of the
// three voice programs, the programs themselves, each ending with the HLT
// pair $01 $4F, and up to five PETSCII text lines ended by $0D.
//
//   0  load address (ignored)     8            voice 1 (L1 bytes)
//   2  L1                         8 + L1       voice 2 (L2 bytes)
//   4  L2                         8 + L1 + L2  voice 3 (L3 bytes)
//   6  L3                         8 + L1 + L2 + L3  text
//
// The file carries no player. The data always goes to $0900 (file offset 2
// there), and installMusPlayer adds our own Sidplayer routine at $C000, whose
// init at $CC90 installs a CIA 1 timer interrupt of about 60 Hz.
#include <algorithm>
#include <cstring>

#include "tune/buffer_cursor.h"
#include "tune/mus_player/mus_player_image.h"
#include "tune/petscii.h"
#include "tune/tune.h"

namespace resonote {

namespace {

constexpr char kMusName[] = "C64 Sidplayer format (MUS)";
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kLineLength = 32;
constexpr std::uint8_t kHaltCommand[2] = {0x01, 0x4F};

}  // namespace

bool Tune::readMus(std::span<const std::uint8_t> file) {
    info_.formatName = "";
    BufferCursor voices(file.data(), file.size());

    // Lengths are 16-bit; their sums cannot wrap in size_t.
    const std::size_t end1 = kHeaderLength + voices.littleEndian16(2);
    const std::size_t end2 = end1 + voices.littleEndian16(4);
    const std::size_t end3 = end2 + voices.littleEndian16(6);
    // Every voice program must end with HLT. A length that points beyond the
    // file reads out of range and clears the cursor's status.
    for (const std::size_t end : {end1, end2, end3}) {
        if (voices[end - 2] != kHaltCommand[0] || voices[end - 1] != kHaltCommand[1]) {
            return false;
        }
    }
    if (!voices.ok()) {
        return false;
    }

    // The text lines. Cursor-left ($9D) moves back one character, so the
    // next printable one replaces it; only printable characters are kept,
    // at most 32 a line, as on the Sidplayer's screen.
    for (auto& slot : textSlots_) {
        std::memset(slot, 0, sizeof slot);
    }
    BufferCursor text(file.data(), file.size());
    const bool hasText = end3 < file.size();
    if (hasText) {
        text += end3;
    }
    for (int slot = 0; slot < textSlotCount; ++slot) {
        char* line = textSlots_[slot];
        std::size_t count = 0;
        while (hasText) {
            const std::uint8_t raw = text[0];
            const std::uint8_t ascii = petsciiToAscii(raw);
            if (ascii >= 0x20 && ascii < 0x80 && count < kLineLength) {
                line[count++] = static_cast<char>(ascii);
            }
            if (raw == petsciiCursorLeft && count > 0) {
                --count;
            }
            ++text;
            if (ascii == 0x0D || ascii == 0x00 || text.atEnd()) {
                break;
            }
        }
        info_.infoStrings[static_cast<std::size_t>(slot)] = line;
    }

    info_.infoStringCount = textSlotCount;
    info_.loadAddress = musDataAddress;
    info_.initAddress = musPlayerInitAddress;
    info_.playAddress = 0;
    info_.defaultSong = 1;
    info_.songCount = 1;
    info_.needsMusPlayer = true;
    dataOffset_ = 2;
    speedTable_[0] = ciaSpeed;
    info_.formatName = kMusName;
    return true;
}

TunePlacement Tune::installMusPlayer(C64MemoryImage memory) const {
    if (!ok_ || memory.data() == nullptr) {
        return placement();
    }
    // Sidplayer data from a PSID file may state another load address (the
    // real scrollmachine-mus.sid says $1000), but the routine reads it at
    // $0900, where the Sidplayer itself always loads it.
    if (info_.loadAddress != musDataAddress && cacheValid_ && dataOffset_ <= dataCache_.size()) {
        const std::size_t room = musPlayerLoadAddress - musDataAddress;
        const std::size_t length = std::min<std::size_t>({info_.c64DataLength, dataCache_.size() - dataOffset_, room});
        std::copy_n(dataCache_.data() + dataOffset_, length, memory.data() + musDataAddress);
    }
    std::copy_n(musPlayerImage + 2, musPlayerLength, memory.data() + musPlayerLoadAddress);
    return {musDataAddress, musPlayerInitAddress, 0};
}

}  // namespace resonote
