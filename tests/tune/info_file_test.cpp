// The MELODEX info text file: reading its keys, numbers and texts, and
// writing it back.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tune/tune.h"
#include "tune/tune_file_writers.h"

using namespace resonote;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds info texts straight to Tune::readInfoFile, with the tune data as first argument and the
// text as second, and checks the TuneInfo record that results. The later tests pass a parsed tune
// to fixtures::writeInfoFile and compare the text or read it back into a second Tune. Speeds are
// checked by calling selectSong first and then reading songSpeed from info(). bytesOf gives a view
// without copying, so its string must outlive the call; a temporary built in the same full
// expression does.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Set when a text is accepted; a declined one leaves formatName empty.
constexpr char kFormat[] = "Raw plus MELODEX ASCII text file (SID)";

TEST(InfoFile, ShortOrForeignTextsAreDeclined) {
    const std::string cases[] = {
        "",
        "MELODEX INFOFILE\n",  // 17 bytes: too short even with the header
        "MELODEX INFOFIL\nNAME=x",
        "XMELODEX INFOFILE\nNAME=x",
        "MELODEX INFOFILE\nNOTHING=1\n",    // no key at all
        "MELODEX INFOFILE\nSIDSONG=YES\n",  // the Sidplayer mark alone is no info file
        "MELODEX INFOFILE\n\0NAME=behind a NUL\n",
    };
    for (const std::string& text : cases) {
        // A new Tune for each text, so that no format name can be left over from the case before.
        Tune tune;
        EXPECT_FALSE(tune.readInfoFile({}, bytesOf(text))) << text;
        EXPECT_STREQ(tune.info().formatName, "") << text;
    }
}

TEST(InfoFile, HeaderInAnyCaseAndEighteenBytesSuffice) {
    // The first text stops right after '=': a key with an empty value still counts as found.
    for (const std::string text : {"melodex infofile\nNAME=", "MeLoDeX InFoFiLe\rNAME=x"}) {
        Tune tune;
        EXPECT_TRUE(tune.readInfoFile({}, bytesOf(text))) << text;
        EXPECT_STREQ(tune.info().formatName, kFormat);
        // The three text lines are counted even though NAME is the one key given.
        EXPECT_EQ(tune.info().infoStringCount, 3);
    }
}

TEST(InfoFile, AllKeysFillTheRecord) {
    const std::string text =
        "MELODEX INFOFILE\r\n"
        "ADDRESS=1000,1003,1006\r\n"
        "SONGS=40,3\r\n"
        "SPEED=80000001\r\n"
        "NAME=Comic Bakery\r\n"
        "AUTHOR=Martin Galway\r\n"
        "COPYRIGHT=1985 Imagine\r\n";
    Tune tune;
    // Read as an address, low byte first, these bytes would also give $1000, so it is dataOffset()
    // below that shows they were kept as tune data.
    const Bytes data{0x00, 0x10, 0xEA};
    ASSERT_TRUE(tune.readInfoFile(data, bytesOf(text)));
    const TuneInfo& info = tune.info();
    EXPECT_EQ(info.loadAddress, 0x1000);
    EXPECT_EQ(info.initAddress, 0x1003);
    EXPECT_EQ(info.playAddress, 0x1006);
    EXPECT_EQ(info.songCount, 40);
    EXPECT_EQ(info.defaultSong, 3);
    EXPECT_EQ(tune.dataOffset(), 0u) << "the header gave the load address";
    EXPECT_STREQ(info.title, "Comic Bakery");
    EXPECT_STREQ(info.author, "Martin Galway");
    EXPECT_STREQ(info.copyright, "1985 Imagine");
    // EXPECT_EQ compares pointers here: title and the first info string must be the same text in
    // memory, not two equal copies.
    EXPECT_EQ(info.infoStrings[0], info.title);
    EXPECT_EQ(info.infoStrings[2], info.copyright);
    EXPECT_FALSE(info.needsMusPlayer);

    // Bit 0 marks song 1 and, repeating every 32 songs, song 33; bit 31 song 32.
    for (const std::uint16_t song : {std::uint16_t{1}, std::uint16_t{32}, std::uint16_t{33}}) {
        tune.selectSong(song);
        EXPECT_EQ(tune.info().songSpeed, 60) << song;
    }
    // The bit is (song - 1) % 32: song 34 looks at bit 1 and song 40 at bit 7, both clear in
    // 80000001.
    for (const std::uint16_t song : {std::uint16_t{2}, std::uint16_t{31}, std::uint16_t{34}, std::uint16_t{40}}) {
        tune.selectSong(song);
        EXPECT_EQ(tune.info().songSpeed, 0) << song;
    }
}

TEST(InfoFile, KeysInAnyCaseWithBlanksAnywhere) {
    // Blanks inside a key or a number are skipped, so "c 0 0 0" reads as C000, and ':' parts two
    // addresses just as ',' does.
    const std::string text =
        "MELODEX INFOFILE\n"
        " name = Ocean Loader\n"
        "\tAd dress = c 0 0 0 : c 0 0 3 , C006\n"
        "songs= 2 , 2\n"
        "S P E E D=2\n";
    Tune tune;
    ASSERT_TRUE(tune.readInfoFile({}, bytesOf(text)));
    const TuneInfo& info = tune.info();
    EXPECT_STREQ(info.title, " Ocean Loader") << "the raw text after '=' is kept";
    EXPECT_EQ(info.loadAddress, 0xC000);
    EXPECT_EQ(info.initAddress, 0xC003);
    EXPECT_EQ(info.playAddress, 0xC006);
    EXPECT_EQ(info.songCount, 2);
    EXPECT_EQ(info.defaultSong, 2);
    // SPEED=2 sets bit 1, which belongs to song 2.
    tune.selectSong(2);
    EXPECT_EQ(tune.info().songSpeed, 60);
}

TEST(InfoFile, LineEndsOfEveryKind) {
    // For "\r\n" the value has to stop at the '\r', or the title would read "a\r".
    for (const char* eol : {"\n", "\r", "\r\n"}) {
        const std::string text =
            std::string("MELODEX INFOFILE") + eol + "NAME=a" + eol + "AUTHOR=b" + eol + "COPYRIGHT=c" + eol;
        Tune tune;
        ASSERT_TRUE(tune.readInfoFile({}, bytesOf(text)));
        EXPECT_STREQ(tune.info().title, "a");
        EXPECT_STREQ(tune.info().author, "b");
        EXPECT_STREQ(tune.info().copyright, "c");
    }
}

TEST(InfoFile, OnlyANameLineTakesEverythingElseFromTheData) {
    const std::string text = "MELODEX INFOFILE\nNAME=Just a name\n";
    Tune tune;
    // The first two bytes are the load address, low byte first: $2000. They are then no part of
    // the tune, hence offset 2, and the init address follows the load address.
    const Bytes data{0x00, 0x20, 0x60};
    ASSERT_TRUE(tune.readInfoFile(data, bytesOf(text)));
    EXPECT_EQ(tune.info().loadAddress, 0x2000);
    EXPECT_EQ(tune.info().initAddress, 0x2000);
    EXPECT_EQ(tune.info().playAddress, 0);
    EXPECT_EQ(tune.info().songCount, 0) << "the loader turns 0 into one song";
    EXPECT_EQ(tune.dataOffset(), 2u);
}

TEST(InfoFile, DataShorterThanTwoBytesGivesNoLoadAddress) {
    const std::string text = "MELODEX INFOFILE\nNAME=x\n";
    Tune tune;
    // One byte cannot hold an address, yet the text is still accepted: the address stays 0 and the
    // byte is not skipped.
    ASSERT_TRUE(tune.readInfoFile(Bytes{0x42}, bytesOf(text)));
    EXPECT_EQ(tune.info().loadAddress, 0);
    EXPECT_EQ(tune.dataOffset(), 0u);
}

// An ADDRESS line has to get past its second comma. "1000,2000" stops the whole parse, while
// "1000,1003," in the next test lets the following lines be read. What was found before the stop
// is kept, and here NAME=first is what makes the text count as an info file.
TEST(InfoFile, AddressLineEndingEarlyEndsTheParse) {
    struct Case {
        const char* address;
        std::uint16_t load, init;
    };
    const Case cases[] = {
        {"ADDRESS=1000", 0x1000, 0x1000},       // init 0 takes the load address
        {"ADDRESS=1000,2000", 0x1000, 0x2000},  // ends inside the init address
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string("MELODEX INFOFILE\nNAME=first\n") + c.address + "\nAUTHOR=never read\nSONGS=5,5\n";
        Tune tune;
        ASSERT_TRUE(tune.readInfoFile({}, bytesOf(text))) << c.address;
        EXPECT_EQ(tune.info().loadAddress, c.load) << c.address;
        EXPECT_EQ(tune.info().initAddress, c.init) << c.address;
        // Null, not an empty text: the AUTHOR line was never reached.
        EXPECT_EQ(tune.info().author, nullptr) << c.address;
        EXPECT_EQ(tune.info().songCount, 0) << c.address;
    }
    // With nothing found before it, the early end leaves no key: not an info file.
    Tune tune;
    EXPECT_FALSE(tune.readInfoFile({}, bytesOf("MELODEX INFOFILE\nADDRESS=1000\nNAME=x\n")));
}

TEST(InfoFile, ThirdAddressMayEndWithTheLine) {
    Tune tune;
    ASSERT_TRUE(tune.readInfoFile({}, bytesOf("MELODEX INFOFILE\nADDRESS=1000,1003,\nNAME=x\n")));
    EXPECT_EQ(tune.info().playAddress, 0);
    EXPECT_STREQ(tune.info().title, "x");
}

TEST(InfoFile, NumbersAreReadLeniently) {
    struct Case {
        const char* line;
        std::uint16_t load, init, play;
    };
    // Addresses are hexadecimal, and of 12345 the low four digits remain. Letters go on counting
    // after F, so G is 16 and z is 35; '$' counts as 4, which makes "$1" 4 * 16 + 1 = 0x41.
    const Case cases[] = {
        {"ADDRESS=abcd,ABCD,0000", 0xABCD, 0xABCD, 0},
        {"ADDRESS=12345,1,2", 0x2345, 1, 2},  // kept to 16 bits
        {"ADDRESS=G,$1,z", 16, 0x41, 35},     // non-digits count by the same rule
    };
    for (const Case& c : cases) {
        Tune tune;
        ASSERT_TRUE(tune.readInfoFile({}, bytesOf(std::string("MELODEX INFOFILE\n") + c.line + "\n")));
        EXPECT_EQ(tune.info().loadAddress, c.load) << c.line;
        EXPECT_EQ(tune.info().initAddress, c.init) << c.line;
        EXPECT_EQ(tune.info().playAddress, c.play) << c.line;
    }
    Tune tune;
    ASSERT_TRUE(tune.readInfoFile({}, bytesOf("MELODEX INFOFILE\nSONGS=3\n")));
    EXPECT_EQ(tune.info().songCount, 3);
    EXPECT_EQ(tune.info().defaultSong, 0) << "a missing second number reads as 0";
}

TEST(InfoFile, TextsKeepEightyCharacters) {
    const std::string name(100, 'n');
    Tune tune;
    ASSERT_TRUE(tune.readInfoFile({}, bytesOf("MELODEX INFOFILE\nNAME=" + name + "\n")));
    EXPECT_EQ(std::string(tune.info().title), name.substr(0, 80));
}

TEST(InfoFile, LinesAfterAllSixKeysChangeNothingButTheSidplayerMark) {
    // The sixth key closes the record: a second NAME no longer replaces the first.
    const std::string six =
        "MELODEX INFOFILE\nADDRESS=1000,1000,1003\nSONGS=1,1\nSPEED=0\nNAME=a\nAUTHOR=b\nCOPYRIGHT=c\n";
    Tune tune;
    ASSERT_TRUE(tune.readInfoFile({}, bytesOf(six + "NAME=late\nSIDSONG=YES\n")));
    EXPECT_STREQ(tune.info().title, "a");
    EXPECT_TRUE(tune.info().needsMusPlayer);
}

TEST(InfoFile, WritesTheTuneBackAsText) {
    Tune tune;
    ASSERT_TRUE(
        tune.readInfoFile({}, bytesOf("MELODEX INFOFILE\nADDRESS=1000,0c90,a003\nSONGS=3,2\nSPEED=ff\nNAME=Tune\n"
                                      "COPYRIGHT=2026 Somebody\nSIDSONG=YES\n")));
    std::ostringstream out;
    ASSERT_TRUE(fixtures::writeInfoFile(tune, out));
    // The load address 1000 comes out as 0000, which tells a reader to take it from the first two
    // data bytes. SPEED=ff marks eight songs; cut to bits 0 to 2 it becomes 7. The missing AUTHOR
    // is written as an empty value.
    EXPECT_EQ(out.str(),
              "MELODEX INFOFILE\n"
              "ADDRESS=0000,0c90,a003\n"
              "SONGS=3,2\n"
              "SPEED=00000007\n"  // only the three songs the tune has
              "NAME=Tune\n"
              "AUTHOR=\n"
              "COPYRIGHT=2026 Somebody\n"
              "SIDSONG=YES\n");
}

TEST(InfoFile, WrittenFileReadsBackTheSame) {
    Tune original;
    // ADDRESS=0 below leaves the load address to these first two bytes, so the copy needs the same
    // data to arrive at $1000 too.
    const Bytes data{0x00, 0x10, 0x4C, 0x00, 0x10};
    ASSERT_TRUE(
        original.readInfoFile(data, bytesOf("MELODEX INFOFILE\nNAME=Round trip\nAUTHOR=Me\nCOPYRIGHT=Now\nSONGS=50,7\n"
                                            "SPEED=00010001\nADDRESS=0,1003,1006\nSIDSONG=YES\n")));
    std::ostringstream out;
    ASSERT_TRUE(fixtures::writeInfoFile(original, out));

    Tune copy;
    const std::string text = out.str();
    ASSERT_TRUE(copy.readInfoFile(data, bytesOf(text)));
    const TuneInfo& a = original.info();
    const TuneInfo& b = copy.info();
    EXPECT_EQ(a.loadAddress, b.loadAddress);
    EXPECT_EQ(a.initAddress, b.initAddress);
    EXPECT_EQ(a.playAddress, b.playAddress);
    EXPECT_EQ(a.songCount, b.songCount);
    EXPECT_EQ(a.defaultSong, b.defaultSong);
    EXPECT_TRUE(b.needsMusPlayer) << "SIDSONG=YES is written last and still read";
    EXPECT_STREQ(a.title, b.title);
    EXPECT_STREQ(a.author, b.author);
    EXPECT_STREQ(a.copyright, b.copyright);
    // SPEED=00010001 sets bits 0 and 16: songs 1 and 17 run at 60, and through the repeat after 32
    // songs also 33 and 49. Going up to 50 shows that the repeat survives the writing.
    for (std::uint16_t song = 1; song <= 50; ++song) {
        original.selectSong(song);
        copy.selectSong(song);
        EXPECT_EQ(original.info().songSpeed, copy.info().songSpeed) << song;
    }
}

TEST(InfoFile, WriterReportsAFailingStream) {
    Tune tune;
    std::ostringstream out;
    // A stream with badbit set takes no output, so the return value is the one sign of the
    // failure.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(fixtures::writeInfoFile(tune, out));
}

}  // namespace
