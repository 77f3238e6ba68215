// Tune: one C64 music file as the rest of the program sees it.
//
// A tune is a set of songs sharing one block of C64 code and data, entered at
// an init and a play address, with per-song speed and video standard and a
// few lines of text. A Tune loads itself from a file name: it undoes
// PowerPacker compression, decides the format (PSID, MUS, or a raw data file
// paired with an info text file or an Amiga icon found next to it by
// extension) and keeps a private copy of the data file. The emulator then
// selects a song and asks the Tune to place its data into 64 KiB of memory.
//
// Nothing here throws or prints: every operation reports through its result,
// ok() and statusText(). A failed open leaves a usable, empty Tune.
//
// The format readers are members so that each sees the private state; each
// lives in its own file (psid.cpp, info_file.cpp, icon_file.cpp, mus_file.cpp).
// They are virtual so that a derived class may replace one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tune/tune_info.h"

namespace resonote {

class Md5;

// The whole C64 address space, $0000-$FFFF.
inline constexpr std::size_t c64MemorySize = 0x10000;
using C64MemoryImage = std::span<std::uint8_t, c64MemorySize>;

// Where a tune's code sits in memory once placed, and where it is entered:
// the file's addresses, or the Sidplayer routine's for Sidplayer data.
struct TunePlacement {
    std::uint16_t loadAddress = 0;
    std::uint16_t initAddress = 0;
    std::uint16_t playAddress = 0;  // 0: the init routine installs an interrupt handler
};

class Tune {
public:
    static constexpr int maxSongs = 256;
    // Files beyond this size are declined before they are read: the largest
    // tune fits the C64's 64 KiB many times over, and a packed file unpacks
    // to at most 16 MiB (its length has 24 bits).
    static constexpr std::uint64_t maxFileSize = std::uint64_t{64} << 20;
    static constexpr int textSlotCount = 5;
    static constexpr int textSlotSize = 81;  // 80 characters and a NUL
    // A song's speed value: 0 for the vertical blank, this for CIA 1 timer A.
    static constexpr std::uint8_t ciaSpeed = 60;

    Tune();
    explicit Tune(const std::string& fileName);
    virtual ~Tune();

    // The record points into the Tune's own text slots.
    Tune(const Tune&) = delete;
    Tune& operator=(const Tune&) = delete;

    // Forgets everything, loads the named file and returns ok().
    bool open(const std::string& fileName);
    // The same for a file's bytes that come from elsewhere (standard input),
    // named `fileName`. Only one-file formats (PSID, RSID, MUS, packed or
    // not) can load so: a pair needs its second file next to it on disk.
    bool openData(std::span<const std::uint8_t> bytes, const std::string& fileName);

    // Copies the record; always true.
    bool getInfo(TuneInfo& info) const;
    const TuneInfo& info() const { return info_; }

    // Status of the last operation, and its message.
    bool ok() const { return ok_; }
    // After a failed open: the file is empty or of no format the loader
    // knows, so it is no tune at all (rather than a damaged or refused one).
    bool isNotATune() const;
    const char* statusText() const { return info_.statusText; }

    // Selects a song (0 = the default song; too high a number selects the
    // default song with a warning) and returns the song actually selected.
    std::uint16_t selectSong(std::uint16_t song);

    // Copies the C64 data to loadAddress; bytes beyond $FFFF wrap to $0000.
    bool placeInMemory(C64MemoryImage memory);

    // Feeds the song-length fingerprint of a loaded tune into `md5`; nothing
    // when no tune is loaded. Defined with the song-length database.
    void computeFingerprint(Md5& md5) const;

    // The data file as loaded (decompressed, header included); empty when no
    // tune is loaded. The C64 data begins at dataOffset().
    std::span<const std::uint8_t> cachedData() const;
    std::uint32_t dataOffset() const { return dataOffset_; }
    // The per-song speeds as a PSID speed word, for the first 32 songs (the
    // word has no room for more): bit i set = song i + 1 on the CIA timer.
    std::uint32_t songSpeedWord() const;

    // Format readers. A reader returns true when it accepts the
    // file and has filled the record, false when the file is not of its
    // format. The two-file readers accept an empty data buffer: they then only
    // decide whether the second buffer is a file of their kind.
    virtual bool readPsid(std::span<const std::uint8_t> file);
    virtual bool readMus(std::span<const std::uint8_t> file);
    // Copies the Sidplayer routine into memory (after placeInMemory), with
    // the tune's data at $0900 where the routine reads it, and returns where
    // the music now sits and is entered; the tune's own record is unchanged.
    // A tune that did not load installs nothing and returns its addresses.
    virtual TunePlacement installMusPlayer(C64MemoryImage memory) const;
    // The file's own addresses.
    TunePlacement placement() const { return {info_.loadAddress, info_.initAddress, info_.playAddress}; }
    virtual bool readIcon(std::span<const std::uint8_t> data, std::span<const std::uint8_t> icon);
    virtual bool readInfoFile(std::span<const std::uint8_t> data, std::span<const std::uint8_t> info);

protected:
    // Loader steps. loadFile fills `buffer` and returns the file's length
    // (0 = failure, with the reason in the status text). A raw file gets one
    // NUL byte after its end that the length does not count; decompressed
    // data has none, so readers must go by the length.
    std::uint32_t loadFile(const std::string& path, std::vector<std::uint8_t>& buffer);
    void detectFromFiles(const std::string& path);
    // The one-file formats (PSID/RSID, then MUS unless the PSID reader
    // refused the file as one of its own).
    bool readOneFileFormat(std::span<const std::uint8_t> file);
    // Detection ends without a tune, with `status` as the reason.
    void decline(const char* status);
    void acceptTune(const std::string* dataFileName, const std::string* infoFileName,
                    std::span<const std::uint8_t> data);
    void cacheData(std::span<const std::uint8_t> data);
    // The path with everything from the file name's last '.' replaced by
    // `extension` (appended when the file name has no '.').
    static std::string makeCompanionName(const std::string& path, const char* extension);
    // Per-song tables from a speed word: bit (i mod 32) set = song i + 1 on the
    // CIA timer; every song gets the tune-wide clock.
    void setSongSpeeds(std::uint32_t speedWord);
    // For a reader that recognised its format but cannot use the file:
    // detection ends there with `message` (a constant of the program) as the
    // status. Returns false.
    bool refuseFormat(const char* message);

private:
    void reset();
    // Stores `text` (at most `maxLength` bytes, stopping at a NUL) in text slot
    // `slot` (0-based) and returns the slot.
    const char* storeText(int slot, std::span<const std::uint8_t> text, std::size_t maxLength);
    // The SID count, addresses and models of a PSID/RSID header.
    void readSidFields(std::uint16_t version, std::uint16_t flags, std::uint8_t second, std::uint8_t third);

    bool ok_ = false;
    TuneInfo info_;
    std::uint8_t speedTable_[maxSongs] = {};  // per song: 0 (VBI) or ciaSpeed
    std::uint8_t clockTable_[maxSongs] = {};  // per song: clock value 0..3
    char textSlots_[textSlotCount][textSlotSize] = {};
    // Why a reader refused a file of its format; null when none did.
    const char* refusal_ = nullptr;

    // The data file as loaded, header included.
    std::vector<std::uint8_t> dataCache_;
    bool cacheValid_ = false;
    std::uint32_t dataOffset_ = 0;  // first C64 data byte within the cache
};

}  // namespace resonote
