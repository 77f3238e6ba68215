// The tune's song-length fingerprint: an MD5 over the parts of a tune that
// identify its music regardless of how the file around it was made. The
// classic song-length database is keyed by it.
//
// Input, in order: the C64 data (no file header, no load address), the init
// and play addresses and the song count (two bytes each, low byte first), one
// speed byte per song (0 = vertical blank, 60 = CIA timer; songs above 32
// repeat the speed of song 32; 60 for every song of an RSID tune, whose
// speed word is unused), and a single byte
// 2 only for NTSC tunes, so that PAL and NTSC releases of a tune differ.
#include <algorithm>

#include "songlength/md5.h"
#include "tune/tune.h"

namespace resonote {

void Tune::computeFingerprint(Md5& md5) const {
    if (!cacheValid_ || dataOffset_ > dataCache_.size()) {
        return;
    }
    const std::size_t length = std::min<std::size_t>(info_.c64DataLength, dataCache_.size() - dataOffset_);
    md5.append(dataCache_.data() + dataOffset_, length);

    const auto appendWord = [&md5](std::uint16_t value) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        md5.append(bytes, 2);
    };
    appendWord(info_.initAddress);
    appendWord(info_.playAddress);
    appendWord(info_.songCount);
    // The speed word has one bit per song for songs 1 to 32; the song-length
    // databases give every later song the speed of song 32. (Playback keeps
    // the loader's own table.) Checked against the HVSC database, where
    // tunes of more than 32 songs with mixed speed bits only match this way.
    const int songs = std::min<int>(info_.songCount, maxSongs);
    for (int i = 0; i < songs; ++i) {
        md5.append(info_.rsid ? &ciaSpeed : &speedTable_[std::min(i, 31)], 1);
    }
    if (info_.clock == 2) {
        const std::uint8_t ntsc = 2;
        md5.append(&ntsc, 1);
    }
}

}  // namespace resonote
