// TuneInfo: the plain record of what a loaded tune file says about itself.
//
// Tune::getInfo copies it out whole. The static texts (formatName, speedText,
// statusText) are string constants of the program. title, author, copyright
// and infoStrings point into the Tune's own text slots: they stay valid while
// that Tune lives and is not reloaded. The three file names are copies, so a
// TuneInfo may outlive its Tune.
//
// Texts from tune files are bytes as C64 collections store them (Latin-1);
// they are not converted here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace resonote {

struct TuneInfo {
    // A C64 holds one SID at $D400; tunes for machines with extra chips
    // name up to two more.
    static constexpr int kMaxSids = 3;
    static constexpr std::uint16_t kFirstSidAddress = 0xD400;

    // Name of the format whose reader accepted the file; "N/A" when none did.
    const char* formatName = "N/A";
    // "VBI" or "CIA 1 Timer A" after selectSong (the engine reports the
    // timing it actually uses in its SongStart).
    const char* speedText = "N/A";

    std::uint16_t loadAddress = 0;
    std::uint16_t initAddress = 0;
    // 0: the init routine installs its own interrupt handler.
    std::uint16_t playAddress = 0;
    std::uint16_t defaultSong = 0;  // 1..songCount after a successful load
    std::uint16_t songCount = 0;    // 1..256 after a successful load
    std::uint16_t currentSong = 0;  // last song passed through selectSong

    std::uint8_t songSpeed = 0;  // 0 = vertical blank, 60 = CIA 1 timer A
    std::uint8_t songClock = 0;  // 0 unstated, 1 PAL, 2 NTSC, 3 either

    bool needsMusPlayer = false;   // Sidplayer routine must be installed first
    bool playSidSpecific = false;  // PSID flag bit 1, kept for the writer
    std::uint8_t clock = 0;        // tune-wide video standard (PSID flags)
    std::uint8_t sidModel = 0;     // PSID flag bits 4-5, kept for the writer
    // The first two C64 data bytes, little-endian, equal loadAddress + 2.
    bool loadAddressRepeated = false;
    std::uint8_t relocStartPage = 0;  // PSID v2 byte 120
    std::uint8_t relocPageCount = 0;  // PSID v2 byte 121
    std::uint16_t reservedWord = 0;   // PSID v2 bytes 122-123

    // RSID ("Real SID") tunes need a real C64 around their code: they install
    // their own interrupt handlers and have no play address.
    bool rsid = false;
    std::uint16_t formatVersion = 0;  // PSID/RSID header version; 0 for other formats
    // The SIDs the tune writes: 1, or 2-3 for version 3 and 4 headers with
    // valid addresses. sidAddresses[0] is $D400; an absent SID has address 0.
    // sidModels[0] equals sidModel; the others are their flag bits as stored
    // (0 unknown = as the first, 1 6581, 2 8580, 3 both).
    std::uint8_t sidCount = 1;
    std::array<std::uint16_t, kMaxSids> sidAddresses{kFirstSidAddress, 0, 0};
    std::array<std::uint8_t, kMaxSids> sidModels{};

    std::uint8_t infoStringCount = 0;  // 3, or 5 for MUS; 0 before a load
    std::array<const char*, 5> infoStrings{};
    const char* title = nullptr;
    const char* author = nullptr;
    const char* copyright = nullptr;

    std::uint32_t dataFileLength = 0;  // data file as loaded (decompressed)
    std::uint32_t c64DataLength = 0;   // dataFileLength - data offset

    std::string directory;     // ends with its '/', empty when the path has none
    std::string dataFileName;  // file-name part of the data file's path
    std::string infoFileName;  // companion info/icon file; empty for one-file formats

    // Last status or error message of the Tune; "N/A" after a reset.
    const char* statusText = "N/A";
};

}  // namespace resonote
