// PSID reading and writing through the loader: each case changes one header
// field of an ordinary version 2 tune and checks what the Tune makes of it.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "tune/pairs_test_files.h"
#include "tune/tune.h"
#include "tune/tune_file_writers.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using fixtures::Bytes;
using fixtures::PsidFields;
using fixtures::psidFile;

// Builds small PSID and RSID files in memory, opens them and compares the resulting TuneInfo, or
// the reason for a refusal, with what the header bytes call for. Most reader tests change some
// PsidFields, turn them into bytes with psidFile and go through load, which hands back a copy of
// the record; tests that also need the data offset, the cached bytes or a song selection keep
// their own Tune. The writer tests start from an opened tune, because the writer takes its C64
// data from the cached file. They then check the written bytes, and the round trip loads them
// again. Tests share no state.
constexpr char kPsidName[] = "PlaySID one-file format (PSID)";
constexpr char kUnknown[] = "ERROR: Could not determine file format";

// The record is kept after a refusal too, since the refusing tests read statusText and formatName
// from it.
struct Loaded {
    bool ok;
    TuneInfo info;
};

// The file stands alone in a new folder, so a search for a companion file finds nothing. That is
// why bytes without a known magic end as "could not determine" here and never pair up with a
// neighbour.
Loaded load(const Bytes& file) {
    fixtures::ScratchFolder folder;
    Tune tune;
    const bool ok = tune.open(folder.write("tune.sid", file));
    return {ok, tune.info()};
}

TEST(PsidReader, ReadsEveryFieldOfAVersion2Header) {
    fixtures::ScratchFolder folder;
    // The subfolder makes the path split visible: "music/" has to end up in directory and
    // "tune.sid" in dataFileName.
    const std::string path = folder.write("music/tune.sid", psidFile(PsidFields{}));
    Tune tune;
    ASSERT_TRUE(tune.open(path));
    const TuneInfo& info = tune.info();
    EXPECT_STREQ(info.formatName, kPsidName);
    EXPECT_STREQ(info.statusText, "No errors");
    // Opening a tune selects no song. Until selectSong runs, speedText stays "N/A" and currentSong
    // stays 0, although the default song is already known to be 2.
    EXPECT_STREQ(info.speedText, "N/A");
    EXPECT_EQ(info.loadAddress, 0x1000);
    EXPECT_EQ(info.initAddress, 0x1000);
    EXPECT_EQ(info.playAddress, 0x1003);
    EXPECT_EQ(info.songCount, 3);
    EXPECT_EQ(info.defaultSong, 2);
    EXPECT_EQ(info.currentSong, 0);
    EXPECT_FALSE(info.needsMusPlayer);
    EXPECT_FALSE(info.playSidSpecific);
    // The default flags byte is 0x14: (0x14 >> 2) & 3 gives clock 1, and (0x14 >> 4) & 3 gives
    // model 1.
    EXPECT_EQ(info.clock, 1);
    EXPECT_EQ(info.sidModel, 1);
    EXPECT_EQ(info.relocStartPage, 0x04);
    EXPECT_EQ(info.relocPageCount, 0x08);
    EXPECT_EQ(info.reservedWord, 0x1234);
    // The sample data begins A9 0F, which is $0FA9 as a little-endian word. Only load address + 2,
    // here $1002, would count as a repeated load address.
    EXPECT_FALSE(info.loadAddressRepeated);
    EXPECT_EQ(info.infoStringCount, 3);
    EXPECT_STREQ(info.title, "Test Tune");
    EXPECT_STREQ(info.author, "A. Tester");
    EXPECT_STREQ(info.copyright, "2026 Resonote");
    // EXPECT_EQ compares the pointers, not the characters: the list entries must be the very same
    // strings as the named fields. A null pointer follows the last one.
    EXPECT_EQ(info.infoStrings[0], info.title);
    EXPECT_EQ(info.infoStrings[1], info.author);
    EXPECT_EQ(info.infoStrings[2], info.copyright);
    EXPECT_EQ(info.infoStrings[3], nullptr);
    // 124 header bytes plus the ten bytes of sampleData make 134. The header names a load address
    // itself, so no data byte is used up for it and the C64 data starts right at 124.
    EXPECT_EQ(info.dataFileLength, 134u);
    EXPECT_EQ(info.c64DataLength, 10u);
    EXPECT_EQ(info.directory, (folder.path() / "music").string() + "/");
    EXPECT_EQ(info.dataFileName, "tune.sid");
    EXPECT_EQ(info.infoFileName, "");
    EXPECT_EQ(tune.dataOffset(), 124u);
    EXPECT_EQ(tune.cachedData().size(), 134u);
}

TEST(PsidReader, FlagBitsFillTheirFields) {
    // Bit 0 is the MUS player flag, bit 1 the PlaySID flag, bits 2-3 the clock and bits 4-5 the
    // SID model.
    struct Case {
        std::uint8_t flags;
        bool musPlayer, playSidSpecific;
        std::uint8_t clock, sidModel;
    };
    // 0x08 has just bit 3 set, so the clock is 2; 0x20 has just bit 5 set, so the model is 2. 0x3F
    // fills the four fields to their maximum. 0xC0 sets bits 6 and 7, which carry a second SID's
    // model from version 3 on and must not spill into a version 2 tune.
    const Case cases[] = {
        {0x00, false, false, 0, 0}, {0x01, true, false, 0, 0},  {0x02, false, true, 0, 0}, {0x08, false, false, 2, 0},
        {0x0C, false, false, 3, 0}, {0x20, false, false, 0, 2}, {0x3F, true, true, 3, 3},  {0xC0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        PsidFields fields;
        fields.flags = c.flags;
        // This holds for version 2. In a version 4 header the low two bits of this byte are the
        // third SID's model, see ReadsTheSecondAndThirdSid.
        fields.flagsHigh = 0xFF;  // ignored on reading
        const Loaded loaded = load(psidFile(fields));
        SCOPED_TRACE(testing::Message() << "flags " << int{c.flags});
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.info.needsMusPlayer, c.musPlayer);
        EXPECT_EQ(loaded.info.playSidSpecific, c.playSidSpecific);
        EXPECT_EQ(loaded.info.clock, c.clock);
        EXPECT_EQ(loaded.info.sidModel, c.sidModel);
    }
}

TEST(PsidReader, VersionsBelowTwoIgnoreTheVersion2Fields) {
    for (const std::uint16_t version : {std::uint16_t{0}, std::uint16_t{1}}) {
        PsidFields fields;
        fields.version = version;
        // psidFile cuts the header to this length, which drops the flags and relocation bytes it
        // has just filled in, and the data then starts in their place.
        fields.dataOffset = 118;
        // Bytes 118-125 are C64 data in a version 1 file: make them look like
        // flags, relocation bytes and a reserved word.
        const Bytes data = {0x00, 0x3F, 0x04, 0x08, 0x12, 0x34, 0x60, 0x60};
        // A reader that took these bytes for header fields would report both flags set, clock 3,
        // model 3, pages 4 and 8 and the reserved word 0x1234. All eight bytes must count as C64
        // data instead.
        const Loaded loaded = load(psidFile(fields, data));
        SCOPED_TRACE(version);
        ASSERT_TRUE(loaded.ok);
        EXPECT_FALSE(loaded.info.needsMusPlayer);
        EXPECT_FALSE(loaded.info.playSidSpecific);
        EXPECT_EQ(loaded.info.clock, 0);
        EXPECT_EQ(loaded.info.sidModel, 0);
        EXPECT_EQ(loaded.info.relocStartPage, 0);
        EXPECT_EQ(loaded.info.relocPageCount, 0);
        EXPECT_EQ(loaded.info.reservedWord, 0);
        EXPECT_EQ(loaded.info.c64DataLength, 8u);
    }
}

TEST(PsidReader, DeclinesOtherMagicsAsUnknown) {
    struct Case {
        const char* what;
        Bytes file;
    };
    PsidFields lowerCase;
    // The rest of this header is valid, so the letter case of the magic is the one thing that can
    // get it declined.
    lowerCase.magic = "psid";
    const Case cases[] = {
        {"lower-case magic", psidFile(lowerCase)},
        {"three bytes of the magic", Bytes{'P', 'S', 'I'}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded loaded = load(c.file);
        EXPECT_FALSE(loaded.ok);
        EXPECT_STREQ(loaded.info.statusText, kUnknown);
        EXPECT_STREQ(loaded.info.formatName, "N/A");
    }
}

// A file with the PSID or RSID magic is never "unknown": what is wrong with
// it is named.
TEST(PsidReader, RefusesRecognisedFilesWithTheReason) {
    // The status is a std::string because several expected texts are joined from the shared RSID
    // prefix and a reason.
    struct Case {
        const char* what;
        Bytes file;
        std::string status;
    };
    // Hands the default fields to `change` by reference and builds the file from the result, so
    // that a table row can state its one difference in place.
    const auto with = [](auto change) {
        PsidFields fields;
        change(fields);
        return psidFile(fields);
    };
    // Starts from a header that meets the RSID rules: load address, play address and speed word
    // are 0, and the data opens with 00 10, the load address $1000. The default init address $1000
    // lies in the allowed range. Each row then breaks one rule.
    const auto rsid = [](auto change) {
        PsidFields fields;
        fields.magic = "RSID";
        fields.loadAddress = 0;
        fields.playAddress = 0;
        fields.speed = 0;
        // This must come after the RSID values are set, or the zeros would overwrite the very
        // field a row wants to spoil.
        change(fields);
        return psidFile(fields, {0x00, 0x10, 0x60});
    };
    // One byte less than the 126 bytes that TakesAVersion1FileOf126Bytes accepts: a full header
    // and a single data byte.
    Bytes short125 = psidFile(PsidFields{});
    short125.resize(125);
    const std::string damaged = "ERROR: RSID header is damaged: ";
    // Versions split into two kinds of refusal: 5 and 15 are plausible but unsupported, while 16
    // and 0x0102 = 258 count as header damage. Version 0 and 1 are refused for RSID, though PSID
    // takes them. Flags 0x16 have bit 1 set, which means BASIC in an RSID file and
    // PlaySID-specific in a PSID file. The init addresses $A000, $D000 and $07E7 each lie one step
    // outside an allowed range.
    const Case cases[] = {
        {"125 bytes", short125, "ERROR: PSID file is most likely truncated"},
        {"5 bytes", Bytes{'P', 'S', 'I', 'D', 0x00}, "ERROR: PSID file is most likely truncated"},
        {"RSID magic only", Bytes{'R', 'S', 'I', 'D'}, "ERROR: RSID file is most likely truncated"},
        {"PSID version 5", with([](PsidFields& f) { f.version = 5; }), "ERROR: PSID version 5 is not supported"},
        {"PSID version 15", with([](PsidFields& f) { f.version = 15; }), "ERROR: PSID version 15 is not supported"},
        {"PSID version 258", with([](PsidFields& f) { f.version = 0x0102; }),
         "ERROR: PSID header is damaged: its version number is far out of range"},
        {"RSID version 16", rsid([](PsidFields& f) { f.version = 16; }),
         "ERROR: RSID header is damaged: its version number is far out of range"},
        {"RSID version 0", rsid([](PsidFields& f) { f.version = 0; }), "ERROR: RSID version 0 is not supported"},
        {"RSID version 1", rsid([](PsidFields& f) { f.version = 1; }), "ERROR: RSID version 1 is not supported"},
        {"RSID version 5", rsid([](PsidFields& f) { f.version = 5; }), "ERROR: RSID version 5 is not supported"},
        {"RSID load address", rsid([](PsidFields& f) { f.loadAddress = 0x1000; }),
         damaged + "its load address must be 0 (the data carries it)"},
        {"RSID play address", rsid([](PsidFields& f) { f.playAddress = 0x1003; }),
         damaged + "its play address must be 0"},
        {"RSID speed", rsid([](PsidFields& f) { f.speed = 1; }), damaged + "its speed word must be 0"},
        {"RSID BASIC", rsid([](PsidFields& f) { f.flags = 0x16; }),
         "ERROR: BASIC tunes are not supported (they need the C64 BASIC ROM)"},
        {"RSID init under the BASIC ROM", rsid([](PsidFields& f) { f.initAddress = 0xA000; }),
         damaged + "the init address lies outside $07E8-$9FFF and $C000-$CFFF"},
        {"RSID init in the I/O area", rsid([](PsidFields& f) { f.initAddress = 0xD000; }),
         damaged + "the init address lies outside $07E8-$9FFF and $C000-$CFFF"},
        {"RSID init below $07E8", rsid([](PsidFields& f) { f.initAddress = 0x07E7; }),
         damaged + "the init address lies outside $07E8-$9FFF and $C000-$CFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded loaded = load(c.file);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(std::string(loaded.info.statusText), c.status);
        EXPECT_STREQ(loaded.info.formatName, "N/A");
    }
}

TEST(PsidReader, RsidDataMustLoadAtOrAbove07E8) {
    PsidFields fields;
    fields.magic = "RSID";
    fields.loadAddress = 0;
    fields.initAddress = 0;  // the load address
    fields.playAddress = 0;
    fields.speed = 0;
    // $07E7 and $07E8 stand on either side of the limit. With init 0 meaning the load address, a
    // low tune has a low init address as well, and the expected text shows that it is the load
    // address that gets named.
    for (const auto& [address, ok] : {std::pair{0x07E7, false}, std::pair{0x07E8, true}, std::pair{0x0400, false}}) {
        SCOPED_TRACE(address);
        // The data carries the load address low byte first: 0x07E8 becomes E8 07, followed by one
        // byte of code.
        const Loaded loaded =
            load(psidFile(fields, {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), 0x60}));
        EXPECT_EQ(loaded.ok, ok);
        if (!ok) {
            EXPECT_STREQ(loaded.info.statusText, "ERROR: RSID header is damaged: the tune loads below $07E8");
        }
    }
}

TEST(PsidReader, ReadsAnRsidHeader) {
    PsidFields fields;
    fields.magic = "RSID";
    fields.version = 3;
    fields.loadAddress = 0;
    fields.initAddress = 0xC000;
    fields.playAddress = 0;
    fields.speed = 0;
    fields.reserved = 0xE000;  // second SID at $DE00
    // 0xA8 is 1010 1000 in binary: bits 2-3, 4-5 and 6-7 each hold 2.
    fields.flags = 0xA8;       // NTSC, 8580, second SID 8580
    // The data puts the single byte at $0800 while init points to $C000. The reader accepts this,
    // so an init address need not lie inside the loaded data.
    const Loaded loaded = load(psidFile(fields, {0x00, 0x08, 0x60}));
    ASSERT_TRUE(loaded.ok) << loaded.info.statusText;
    EXPECT_STREQ(loaded.info.formatName, "Real C64 one-file format (RSID)");
    EXPECT_TRUE(loaded.info.rsid);
    EXPECT_EQ(loaded.info.formatVersion, 3);
    EXPECT_EQ(loaded.info.loadAddress, 0x0800);
    EXPECT_EQ(loaded.info.initAddress, 0xC000);
    EXPECT_EQ(loaded.info.playAddress, 0);
    EXPECT_FALSE(loaded.info.playSidSpecific);
    EXPECT_EQ(loaded.info.clock, 2);
    EXPECT_EQ(loaded.info.sidCount, 2);
    // Byte 122 is 0xE0, and $D000 + 0xE0 * 16 = $DE00.
    EXPECT_EQ(loaded.info.sidAddresses[1], 0xDE00);
    EXPECT_EQ(loaded.info.sidModels[1], 2);
}

// Bytes 122 and 123 of a version 3 or 4 header name the second and third
// SID by the middle byte of their address; the flags' bits 6-9 their models.
TEST(PsidReader, ReadsTheSecondAndThirdSid) {
    // An address byte b stands for $D000 + b * 16, so 0x42 gives $D420 and 0x7E gives $D7E0. Both
    // flag bytes form one word: 0x0294 holds 2 in bits 6-7 for the second SID and 2 in bits 8-9
    // for the third. Where an address is turned down, address and model both stay 0 even if model
    // bits are set, as in the 0x4000 row with flags 0x54. A model of 0 with a valid address is
    // reported as 0.
    struct Case {
        std::uint16_t version;
        std::uint16_t reserved;  // bytes 122 (second SID) and 123 (third SID)
        std::uint8_t flagsHigh, flags;
        int sidCount;
        std::uint16_t second, third;
        std::uint8_t secondModel, thirdModel;
    };
    // clang-format off
    const Case cases[] = {
        {2, 0x4244, 0x00, 0x14, 1, 0, 0, 0, 0},            // version 2: a reserved word
        {3, 0x4244, 0x02, 0x94, 2, 0xD420, 0, 2, 0},       // version 3: no third SID
        {4, 0x4244, 0x02, 0x94, 3, 0xD420, 0xD440, 2, 2},
        {4, 0x7EE0, 0x01, 0x54, 3, 0xD7E0, 0xDE00, 1, 1},
        {4, 0xFEFE, 0x03, 0xD4, 2, 0xDFE0, 0, 3, 0},       // third at the second's address
        {4, 0x0044, 0x00, 0x14, 1, 0, 0, 0, 0},            // a third SID needs a second
        {3, 0x4000, 0x00, 0x54, 1, 0, 0, 0, 0},            // $D400 is the first SID
        {3, 0x4300, 0x00, 0x54, 1, 0, 0, 0, 0},            // odd: not on a $20 step
        {3, 0x8000, 0x00, 0x54, 1, 0, 0, 0, 0},            // $D800: colour RAM
        {3, 0xDE00, 0x00, 0x54, 1, 0, 0, 0, 0},            // $DDE0: CIA 2
        {3, 0x7F00, 0x00, 0x54, 1, 0, 0, 0, 0},
        {3, 0xE000, 0x00, 0x14, 2, 0xDE00, 0, 0, 0},       // model unknown: as the first
    };
    // clang-format on
    for (const Case& c : cases) {
        // std::hex stays in force for what follows in the message, so the reserved bytes appear as
        // they are written in the table.
        SCOPED_TRACE(testing::Message() << "version " << c.version << std::hex << " bytes $" << c.reserved);
        PsidFields fields;
        fields.version = c.version;
        fields.reserved = c.reserved;
        fields.flagsHigh = c.flagsHigh;
        fields.flags = c.flags;
        const Loaded loaded = load(psidFile(fields));
        ASSERT_TRUE(loaded.ok) << loaded.info.statusText;
        EXPECT_FALSE(loaded.info.rsid);
        EXPECT_EQ(loaded.info.formatVersion, c.version);
        EXPECT_STREQ(loaded.info.formatName, kPsidName);
        EXPECT_EQ(loaded.info.sidCount, c.sidCount);
        // The first SID has no address field in the header; it is at $D400 in every row, and its
        // model repeats sidModel.
        EXPECT_EQ(loaded.info.sidAddresses[0], 0xD400);
        EXPECT_EQ(loaded.info.sidAddresses[1], c.second);
        EXPECT_EQ(loaded.info.sidAddresses[2], c.third);
        EXPECT_EQ(loaded.info.sidModels[0], loaded.info.sidModel);
        EXPECT_EQ(loaded.info.sidModels[1], c.secondModel);
        EXPECT_EQ(loaded.info.sidModels[2], c.thirdModel);
        // The raw word is kept whatever the version makes of it. The writer copies it back from
        // here, so decoding SID addresses must not change it.
        EXPECT_EQ(loaded.info.reservedWord, c.reserved);
    }
}

TEST(PsidReader, TruncatedHeaderNamesItselfInTheFormatName) {
    Bytes file = psidFile(PsidFields{});
    file.resize(125);
    Tune tune;
    // Called directly, the reader leaves its reason in formatName. When the same file goes through
    // open, the reason appears in statusText and formatName reads "N/A", as the refusal table
    // expects.
    EXPECT_FALSE(tune.readPsid(file));
    EXPECT_STREQ(tune.info().formatName, "ERROR: PSID file is most likely truncated");
}

TEST(PsidReader, TakesAVersion1FileOf126Bytes) {
    PsidFields fields;
    fields.version = 1;
    fields.dataOffset = 118;
    // Round brackets are needed: Bytes(8, 0x60) is eight bytes of 0x60, while braces would make a
    // vector of the two bytes 8 and 0x60. With the 118-byte header the file has 126 bytes.
    const Loaded loaded = load(psidFile(fields, Bytes(8, 0x60)));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.info.dataFileLength, 126u);
    EXPECT_EQ(loaded.info.c64DataLength, 8u);
}

TEST(PsidReader, ZeroLoadAddressIsTakenFromTheData) {
    PsidFields fields;
    fields.loadAddress = 0;
    fields.initAddress = 0;
    fields.dataOffset = 124;
    fixtures::ScratchFolder folder;
    Tune tune;
    // The five data bytes are the load address $C000, the word $C002 and one byte of code.
    ASSERT_TRUE(tune.open(folder.write("t.sid", psidFile(fields, {0x00, 0xC0, 0x02, 0xC0, 0x60}))));
    EXPECT_EQ(tune.info().loadAddress, 0xC000);
    EXPECT_EQ(tune.info().initAddress, 0xC000);  // init 0 = the load address
    // 124 header bytes plus the two load address bytes. Of the five data bytes three remain, and
    // the repeated address is still counted among them.
    EXPECT_EQ(tune.dataOffset(), 126u);
    EXPECT_EQ(tune.info().c64DataLength, 3u);
    // The data after the load address starts with $C002 = load address + 2.
    EXPECT_TRUE(tune.info().loadAddressRepeated);
}

TEST(PsidReader, DeclinesDataOffsetsOutsideTheFile) {
    struct Case {
        const char* what;
        std::uint16_t dataOffset;
        std::uint16_t loadAddress;
        Bytes data;
    };
    // Two data bytes make a 126-byte file, so offset 127 lies outside and 126 leaves nothing to
    // load. With load address 0 the data must also supply two address bytes: from offset 125 just
    // one is left, and from 124 both are there but no C64 data follows.
    const Case cases[] = {
        {"offset far beyond the end", 0xFFFF, 0x1000, {}},
        {"offset just past the end", 127, 0x1000, {0x60, 0x60}},
        {"offset at the end: no C64 data", 126, 0x1000, {0x60, 0x60}},
        {"load address bytes cut off", 125, 0, {0x00, 0x10}},
        {"only the load address", 124, 0, {0x00, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = psidFile(PsidFields{}, c.data);
        // The offset is patched into the finished file. Set through PsidFields it would make
        // psidFile pad the header to that length, and the offset would be right again.
        fixtures::putBigEndian16(file, fixtures::psid::dataOffset, c.dataOffset);
        fixtures::putBigEndian16(file, fixtures::psid::loadAddress, c.loadAddress);
        Tune tune;
        EXPECT_FALSE(tune.readPsid(file));
        EXPECT_STREQ(tune.info().formatName, "ERROR: PSID file is most likely truncated");
        const Loaded loaded = load(file);
        EXPECT_FALSE(loaded.ok);
        EXPECT_STREQ(loaded.info.statusText, "ERROR: PSID file is most likely truncated");
    }
}

TEST(PsidReader, SongCountsAndStartSongsAreClamped) {
    struct Case {
        std::uint16_t songs, startSong;
        std::uint16_t expectedSongs, expectedDefault;
    };
    // The count is limited to 1-256 first, and the start song is judged against the result: 65535
    // songs become 256, so start song 300 is too high. A start song of 0 or beyond the count falls
    // back to 1, not to the last song. 256 of 256 is still valid.
    const Case cases[] = {
        {3, 2, 3, 2}, {300, 1, 256, 1}, {65535, 300, 256, 1}, {0, 0, 1, 1},
        {0, 5, 1, 1}, {5, 0, 5, 1},     {5, 6, 5, 1},         {256, 256, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.songs << " songs, start " << c.startSong);
        PsidFields fields;
        fields.songs = c.songs;
        fields.startSong = c.startSong;
        const Loaded loaded = load(psidFile(fields));
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.info.songCount, c.expectedSongs);
        EXPECT_EQ(loaded.info.defaultSong, c.expectedDefault);
    }
}

TEST(PsidReader, TextsKeepAtMost31Characters) {
    PsidFields fields;
    fields.name = std::string(32, 'N');      // fills the field, no NUL
    fields.author = std::string(31, 'A');    // exactly fits with its NUL
    fields.copyright = "\xA9 1987 Caf\xE9";  // Latin-1 bytes stay as they are
    const Loaded loaded = load(psidFile(fields));
    ASSERT_TRUE(loaded.ok);
    // With the 32-byte field full there is no NUL to stop at, so the reader has to end the text
    // itself after 31 characters.
    EXPECT_EQ(std::string(loaded.info.title), std::string(31, 'N'));
    EXPECT_EQ(std::string(loaded.info.author), std::string(31, 'A'));
    EXPECT_STREQ(loaded.info.copyright, "\xA9 1987 Caf\xE9");
}

TEST(PsidReader, SpeedWordBitsRepeatEvery32Songs) {
    PsidFields fields;
    fields.songs = 40;
    fields.startSong = 1;
    fields.speed = 0x80000001;  // songs 1 and 32
    fixtures::ScratchFolder folder;
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("t.sid", psidFile(fields))));
    // Bit (song - 1) % 32 decides: song 33 is back at bit 0, which is set, and song 40 uses bit 7,
    // which is clear. A set bit gives speed 60, a clear one 0.
    const std::pair<std::uint16_t, std::uint8_t> expected[] = {
        {1, 60}, {2, 0}, {31, 0}, {32, 60}, {33, 60}, {34, 0}, {40, 0},
    };
    for (const auto& [song, speed] : expected) {
        SCOPED_TRACE(song);
        // The selection must come first, since it is what fills songSpeed and songClock.
        EXPECT_EQ(tune.selectSong(song), song);
        EXPECT_EQ(tune.info().songSpeed, speed);
        EXPECT_EQ(tune.info().songClock, 1);  // every song gets the tune's clock
    }
}

// The PSID file the tune writes of itself; empty when writing fails.
Bytes writtenPsid(Tune& tune) {
    std::ostringstream out;
    // The whole cached file is passed, old header included; the writer skips to the data offset by
    // itself. An empty result makes the callers' size checks fail, so a failed write does not go
    // unnoticed.
    if (!fixtures::writePsid(tune, out, tune.cachedData())) {
        return {};
    }
    const std::string written = out.str();
    return Bytes(written.begin(), written.end());
}

// Writing then loading gives back the same tune; the load address always
// moves into the data.
TEST(PsidWriter, RoundTripKeepsEveryField) {
    PsidFields fields;
    // A version 1 source with a 118-byte header shows that the writer always produces a version 2
    // header of 124 bytes, whatever the tune was read from.
    fields.version = 1;
    fields.dataOffset = 118;
    fields.songs = 40;
    fields.startSong = 7;
    fields.speed = 0xF000000F;
    fields.loadAddress = 0x0FFE;
    fields.initAddress = 0x1200;
    fields.playAddress = 0;
    // The escape ends at the "t", which is not a hex digit. A letter from a to f in that place
    // would become part of the character code.
    fields.name = "Round \xE9trip";
    fixtures::ScratchFolder folder;
    Tune original;
    ASSERT_TRUE(original.open(folder.write("in.sid", psidFile(fields))));

    const Bytes bytes = writtenPsid(original);
    ASSERT_EQ(bytes.size(), 124u + 2u + 10u);
    // The text contains NULs, so it is compared by length: the magic, version 2, data offset 0x7C
    // = 124 and load address 0, each number with its high byte first.
    EXPECT_EQ(std::memcmp(bytes.data(), "PSID\0\x02\0\x7C\0\0", 10), 0);
    EXPECT_EQ(bytes[124], 0xFE);  // load address, little-endian, in the data
    EXPECT_EQ(bytes[125], 0x0F);
    // Only songs 1 to 32 have speed bits: 0xF000000F.
    EXPECT_EQ(bytes[fixtures::psid::speed], 0xF0);
    // The speed word is stored high byte first, so its lowest byte, with the bits of songs 1 to 8,
    // is the fourth.
    EXPECT_EQ(bytes[fixtures::psid::speed + 3], 0x0F);

    Tune copy;
    ASSERT_TRUE(copy.open(folder.write("out.sid", bytes)));
    pairtest::expectSameTune(original, copy, "written PSID");
}

TEST(PsidWriter, KeepsFlagsAndRelocationFields) {
    PsidFields fields;
    // 0x3E leaves out just the MUS player bit. The writer puts the byte together again from the
    // decoded fields, so each of them has to survive reading.
    fields.flags = 0x3E;
    fields.reserved = 0xBEEF;
    fixtures::ScratchFolder folder;
    Tune original;
    ASSERT_TRUE(original.open(folder.write("in.sid", psidFile(fields))));
    const Bytes written = writtenPsid(original);
    // Guards the iterators below, which would run past the end of a shorter result.
    ASSERT_GE(written.size(), 124u);
    const Bytes expected = {0x00, 0x3E, 0x04, 0x08, 0xBE, 0xEF};  // flags, pages, reserved
    EXPECT_EQ(Bytes(written.begin() + 118, written.begin() + 124), expected);
}

TEST(PsidWriter, RefusesABufferThatDoesNotHoldTheData) {
    fixtures::ScratchFolder folder;
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("in.sid", psidFile(PsidFields{}))));
    std::ostringstream out;
    // 100 bytes are fewer than the 134 of the loaded file. The writer checks this before its first
    // write, which is why the stream must still be empty.
    EXPECT_FALSE(fixtures::writePsid(tune, out, tune.cachedData().first(100)));
    EXPECT_TRUE(out.str().empty());
}

TEST(PsidWriter, ReportsAStreamError) {
    fixtures::ScratchFolder folder;
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("in.sid", psidFile(PsidFields{}))));
    std::ostringstream out;
    // A stream in this state takes no output, and the writer learns of it from the stream state it
    // returns at the end.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(fixtures::writePsid(tune, out, tune.cachedData()));
}

}  // namespace
