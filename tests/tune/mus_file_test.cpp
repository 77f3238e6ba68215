// Sidplayer MUS files: recognising them, their text lines, the PETSCII table
// and the installation of the music routine.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tune/mus_player/mus_player_image.h"
#include "tune/petscii.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Checks how Tune takes in Sidplayer data, from the raw bytes to the music routine in C64 memory.
// musFile builds the input; the fixture loads it through a scratch file, while the damaged files
// go straight to readMus. The memory tests keep the order the program needs: open, then
// placeInMemory, then installMusPlayer, which writes over what was placed and returns the
// addresses to start from. The player image and the PETSCII table are also checked by themselves,
// and the last test reads the shared collection if it is there.
constexpr char kMusName[] = "C64 Sidplayer format (MUS)";

// A MUS file: load address, three lengths, the voice programs and the text.
Bytes musFile(const std::array<Bytes, 3>& voices, const Bytes& text = {}) {
    // This says $9E00, low byte first, but the record gives $0900 for a MUS file whatever stands
    // here.
    Bytes file = {0x00, 0x9E};
    // All three lengths come before the first voice program, so voice 1 starts at file offset 8
    // and the text follows voice 3.
    for (const Bytes& voice : voices) {
        file.push_back(static_cast<std::uint8_t>(voice.size()));
        file.push_back(static_cast<std::uint8_t>(voice.size() >> 8));
    }
    for (const Bytes& voice : voices) {
        file.insert(file.end(), voice.begin(), voice.end());
    }
    file.insert(file.end(), text.begin(), text.end());
    return file;
}

// The shortest voice that is accepted: each of the three must end with these two bytes, HLT.
const Bytes kHalt = {0x01, 0x4F};
const Bytes kQuarterC4 = {0x10, 0x99, 0x01, 0x4F};  // quarter note C-4, HLT

class MusFileTest : public ::testing::Test {
protected:
    // Loads the bytes through a file, as the program does.
    bool load(const Bytes& bytes) { return tune_.open(folder_.write("tune.mus", bytes)); }
    // The line must be set, since a std::string cannot be built from a null pointer.
    std::string line(int i) const { return tune_.info().infoStrings[static_cast<std::size_t>(i)]; }

    fixtures::ScratchFolder folder_;
    Tune tune_;
};

TEST_F(MusFileTest, VoicesReachingTheEndGiveFiveEmptyLines) {
    ASSERT_TRUE(load(musFile({kQuarterC4, kHalt, kHalt})));
    const TuneInfo& info = tune_.info();
    EXPECT_STREQ(info.formatName, kMusName);
    EXPECT_EQ(info.infoStringCount, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(line(i), "") << "line " << i;
    }
    EXPECT_EQ(info.title, nullptr);
    EXPECT_EQ(info.author, nullptr);
    EXPECT_EQ(info.copyright, nullptr);
}

TEST_F(MusFileTest, RecordDescribesTheSidplayerSetUp) {
    ASSERT_TRUE(load(musFile({kQuarterC4, kHalt, kHalt})));
    const TuneInfo& info = tune_.info();
    EXPECT_EQ(info.loadAddress, 0x0900);
    EXPECT_EQ(info.initAddress, 0xCC90);
    EXPECT_EQ(info.playAddress, 0);
    EXPECT_EQ(info.songCount, 1);
    EXPECT_EQ(info.defaultSong, 1);
    EXPECT_TRUE(info.needsMusPlayer);
    EXPECT_EQ(tune_.dataOffset(), 2u);
    // The 8 header bytes are the load address and three lengths; then come the voices. Without the
    // 2 address bytes, 14 remain.
    EXPECT_EQ(info.c64DataLength, 8u + 4u + 2u + 2u - 2u);
    EXPECT_EQ(tune_.selectSong(1), 1);
    EXPECT_EQ(tune_.info().songSpeed, 60);  // CIA 1 timer A
}

TEST_F(MusFileTest, DamagedVoiceProgramsAreDeclined) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes beyond = musFile({kQuarterC4, kHalt, kHalt});
    // Offset 6 is the low byte of the third length, after the address and two lengths; it goes
    // from 2 to 64.
    beyond[6] = 0x40;  // voice 3 claims 64 bytes more than the file has
    Bytes noHalt = musFile({Bytes{0x10, 0x99, 0x01, 0x2F}, kHalt, kHalt});
    // Four bytes end after the first length, where a header needs eight.
    Bytes shortFile = {0x00, 0x09, 0x02, 0x00};
    const Case cases[] = {
        {"voice length beyond the file", beyond},
        {"voice 1 not ended by HLT", noHalt},
        {"voice 3 ends with END, not HLT", musFile({kHalt, kHalt, Bytes{0x01, 0x2F}})},
        {"file shorter than its header", shortFile},
    };
    for (const Case& c : cases) {
        Tune tune;
        // readMus is called directly because a failed open() sets the format name to "N/A", while
        // a refusal here leaves it empty.
        EXPECT_FALSE(tune.readMus(c.file)) << c.what;
        EXPECT_STREQ(tune.info().formatName, "") << c.what;
    }
}

TEST_F(MusFileTest, TextLinesAreConvertedAndCut) {
    std::string longLine(40, 'A');
    // The letters run A to Z and start again, so a cut at the wrong end or place would show; 32
    // characters end at the second F.
    for (std::size_t i = 0; i < longLine.size(); ++i) {
        longLine[i] = static_cast<char>('A' + i % 26);
    }
    Bytes text;
    auto add = [&text](const std::string& s) { text.insert(text.end(), s.begin(), s.end()); };
    add(longLine);
    text.push_back(0x0D);
    // The first cursor left has nowhere to go. The second steps back onto the B, which C then
    // replaces: "AC".
    text.insert(text.end(), {0x9D, 'A', 'B', 0x9D, 'C', 0x0D});             // left at the start, then after two
    text.insert(text.end(), {0x22, 'H', 'I', 0x22, ' ', 0x5C, '5', 0x0D});  // quotes dropped, pound
    // $05, $12 and $92 leave no character, $60 and $7D become '-' and '|', and $A0 and $E0 become
    // blanks that are kept at the end of the line.
    text.insert(text.end(), {0x05, 0x12, 'X', 0x92, 0x60, 0x7D, 0xA0, 0xE0, 0x0D});  // colours, graphics
    text.insert(text.end(), {'E', 'N', 'D', 0x0D, 0x00});
    ASSERT_TRUE(load(musFile({kQuarterC4, kHalt, kHalt}, text)));
    EXPECT_EQ(line(0), longLine.substr(0, 32));
    EXPECT_EQ(line(1), "AC");
    EXPECT_EQ(line(2), "HI $5");
    EXPECT_EQ(line(3), "X-|  ");
    EXPECT_EQ(line(4), "END");
}

TEST_F(MusFileTest, CursorLeftAtTheEndLeavesTheCharacterOnScreen) {
    // As on the C64 screen: moving left does not erase what is there.
    ASSERT_TRUE(load(musFile({kHalt, kHalt, kHalt}, {'A', 'B', 0x9D, 0x0D})));
    EXPECT_EQ(line(0), "AB");
}

TEST_F(MusFileTest, TextWithoutLineEndsStopsAtTheEndOfTheFile) {
    // Neither $0D nor $00 follows "TW", so the file length has to stop the reading; the part line
    // is kept and the lines not reached are empty.
    ASSERT_TRUE(load(musFile({kHalt, kHalt, kHalt}, {'O', 'N', 'E', 0x0D, 'T', 'W'})));
    EXPECT_EQ(line(0), "ONE");
    EXPECT_EQ(line(1), "TW");
    EXPECT_EQ(line(2), "");
    EXPECT_EQ(line(4), "");
}

TEST_F(MusFileTest, InstalledRoutineReplacesDataAtItsAddresses) {
    // File offset 2 lands at $0900 and six length bytes follow, so voice 1 starts at $0906. With
    // 0xC100 - 0x0906 bytes it ends just below $C100, inside the routine's range from $C000.
    Bytes voice(0xC100 - 0x0906, 0x00);  // a voice long enough to reach $C100
    // HLT takes the place of the last two bytes, which keeps the length as computed.
    voice.resize(voice.size() - 2);
    voice.insert(voice.end(), kHalt.begin(), kHalt.end());
    ASSERT_TRUE(load(musFile({voice, kHalt, kHalt})));
    // The fill value shows which bytes were never written.
    std::vector<std::uint8_t> memory(c64MemorySize, 0xAA);
    ASSERT_TRUE(tune_.placeInMemory(C64MemoryImage(memory.data(), c64MemorySize)));
    EXPECT_EQ(memory[0x0900], voice.size() & 0xFF);  // offset 2 of the file at $0900
    const TunePlacement placed = tune_.installMusPlayer(C64MemoryImage(memory.data(), c64MemorySize));
    // The image starts with its own two-byte load address, which must not be copied. The routine
    // covers $C000 to $CCAE, so $CCAF still holds the fill value.
    EXPECT_TRUE(std::equal(memory.begin() + 0xC000, memory.begin() + 0xCCAF, musPlayerImage + 2));
    EXPECT_EQ(memory[0xCCAF], 0xAA);
    EXPECT_EQ(placed.initAddress, 0xCC90);
    EXPECT_EQ(placed.playAddress, 0);
    EXPECT_EQ(placed.loadAddress, 0x0900);
}

TEST_F(MusFileTest, PsidSidplayerDataMovesToItsAddress) {
    // A version 2 PSID with the Sidplayer flag whose data says $1000.
    Bytes psid(124, 0x00);
    const char magic[] = "PSID";
    std::copy(magic, magic + 4, psid.begin());
    // PSID header numbers are stored high byte first, so the small values here go into the odd,
    // low bytes. The load address field stays 0, which leaves the address to the data.
    psid[5] = 2;       // version
    psid[7] = 124;     // data offset
    psid[15] = 1;      // songs
    psid[17] = 1;      // start song
    psid[21] = 1;      // song 1 on the CIA timer
    psid[119] = 0x01;  // flags: Sidplayer data
    const Bytes mus = musFile({kQuarterC4, kHalt, kHalt});
    // The data's own address is low byte first: $1000. It replaces the two address bytes of the
    // MUS file, which are left out of the copy below.
    psid.push_back(0x00);
    psid.push_back(0x10);
    psid.insert(psid.end(), mus.begin() + 2, mus.end());
    ASSERT_TRUE(load(psid));
    ASSERT_TRUE(tune_.info().needsMusPlayer);
    std::vector<std::uint8_t> memory(c64MemorySize, 0xAA);
    ASSERT_TRUE(tune_.placeInMemory(C64MemoryImage(memory.data(), c64MemorySize)));
    const TunePlacement placed = tune_.installMusPlayer(C64MemoryImage(memory.data(), c64MemorySize));
    EXPECT_TRUE(std::equal(mus.begin() + 2, mus.end(), memory.begin() + 0x0900));
    // The 16-byte MUS file without its address fills $0900 to $090D; $090E must be untouched.
    EXPECT_EQ(memory[0x0900 + mus.size() - 2], 0xAA);
    EXPECT_EQ(placed.loadAddress, 0x0900);
    EXPECT_EQ(placed.initAddress, 0xCC90);
    EXPECT_EQ(placed.playAddress, 0);
    EXPECT_EQ(tune_.info().loadAddress, 0x1000);  // the file's record is left as it is
}

TEST_F(MusFileTest, NothingIsInstalledForATuneThatDidNotLoad) {
    Tune empty;
    std::vector<std::uint8_t> memory(c64MemorySize, 0xAA);
    empty.installMusPlayer(C64MemoryImage(memory.data(), c64MemorySize));
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0xAA; }));
}

TEST(MusPlayerImage, HasItsLoadAddressAndInitEntry) {
    EXPECT_EQ(musPlayerImage[0], 0x00);
    EXPECT_EQ(musPlayerImage[1], 0xC0);
    // $CC90: LDX #$00, LDY #$09, JMP init
    const std::uint8_t* init = musPlayerImage + 2 + (musPlayerInitAddress - musPlayerLoadAddress);
    EXPECT_EQ(init[0], 0xA2);
    EXPECT_EQ(init[1], 0x00);
    EXPECT_EQ(init[2], 0xA0);
    // X = $00 and Y = $09 together give $0900, where the MUS data is placed.
    EXPECT_EQ(init[3], 0x09);
    EXPECT_EQ(init[4], 0x4C);
}

TEST(Petscii, TableMapsLettersGraphicsAndControls) {
    struct Case {
        std::uint8_t petscii;
        std::uint8_t ascii;
    };
    // 0x01 stands for codes that leave no character. Cursor left, $9D, shares it with the colour
    // codes, so the table alone cannot tell a text reader to step back.
    const Case cases[] = {
        {0x00, 0x00}, {0x0D, 0x0D}, {0x05, 0x01}, {0x1F, 0x01}, {0x20, 0x20}, {0x21, 0x21}, {0x22, 0x01},
        {0x41, 0x41}, {0x5B, 0x5B}, {0x5C, 0x24}, {0x5D, 0x5D}, {0x5E, 0x20}, {0x5F, 0x20}, {0x60, 0x2D},
        {0x6F, 0x2F}, {0x76, 0x58}, {0x77, 0x4F}, {0x7F, 0x5C}, {0x80, 0x01}, {0x9D, 0x01}, {0xA0, 0x20},
        {0xBF, 0x23}, {0xC0, 0x2D}, {0xDE, 0x26}, {0xE0, 0x20}, {0xFF, 0x23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(petsciiToAscii(c.petscii), c.ascii) << "PETSCII " << int{c.petscii};
    }
    for (int c = 0xC0; c < 0x100; ++c) {  // $C0-$DF repeat $60-$7F, $E0-$FF repeat $A0-$BF
        // For example $DE looks at $7E and $FF at $BF.
        const int twin = c < 0xE0 ? c - 0x60 : c - 0x40;
        EXPECT_EQ(petsciiToAscii(static_cast<std::uint8_t>(c)), petsciiToAscii(static_cast<std::uint8_t>(twin)));
    }
}

// The real Sidplayer files of the shared collection.
TEST(MusFileCorpus, RealFilesLoadWithTheirText) {
    const fs::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!fs::exists(root)) {
        // The collection is optional: without it the test is skipped, not failed.
        GTEST_SKIP() << "shared tunes not found at " << root;
    }
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".mus") {
            continue;
        }
        ++found;
        Tune tune(entry.path().string());
        EXPECT_TRUE(tune.ok()) << entry.path() << ": " << tune.statusText();
        EXPECT_STREQ(tune.info().formatName, kMusName) << entry.path();
        for (const char* line : tune.info().infoStrings) {
            // Stops the test here, because building a std::string from null on the next line would
            // be undefined.
            ASSERT_NE(line, nullptr);
            EXPECT_LE(std::string(line).size(), 32u);
        }
        if (entry.path().filename() == "Scroll_Machine_tune01.mus") {
            EXPECT_STREQ(tune.info().infoStrings[0], "FIFTH DREAM ABOUT HAPPINESS");
            EXPECT_STREQ(tune.info().infoStrings[2], "JORI OLKKONEN");
            EXPECT_STREQ(tune.info().infoStrings[4], "");
        }
        if (entry.path().filename() == "Star_Wars.mus") {
            EXPECT_STREQ(tune.info().infoStrings[4], "DAN BARRETT               1988");
        }
    }
    // Without this, a folder with no .mus files would pass, as the checks in the loop would never
    // run.
    EXPECT_GE(found, 6);
}

}  // namespace
