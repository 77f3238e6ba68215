// Two-file and crunched tunes through Tune::open: a raw data file with its
// info text file or Amiga icon, opened by either name, and PowerPacker files.
// Each must load exactly like the same tune as a PSID file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tune/pairs_test_files.h"
#include "tune/powerpacker_test_packer.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using namespace pairtest;

constexpr char kNoFormat[] = "ERROR: Could not determine file format";
constexpr char kNoData[] = "ERROR: Did not find the corresponding data file";

// A PSID tune whose load address comes from its data, with CIA songs and
// C64 data long enough to crunch.
Bytes fixturePsid() {
    fixtures::PsidFields fields;
    fields.loadAddress = 0;
    fields.initAddress = 0x1000;
    fields.playAddress = 0x1003;
    fields.songs = 5;
    fields.startSong = 2;
    fields.speed = 0x15;
    fields.flags = 0;
    fields.relocStartPage = fields.relocPageCount = 0;
    fields.reserved = 0;
    Bytes data{0x00, 0x10, 0x4C, 0x06, 0x10, 0x4C, 0x07, 0x10, 0x60, 0x60};
    for (int i = 0; i < 300; ++i) {
        data.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? i : 0xEA));
    }
    return fixtures::psidFile(fields, data);
}

Bytes asBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Pairs : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = folder.write("original.psid", fixturePsid());
        ASSERT_TRUE(original.open(path)) << original.statusText();
        ASSERT_STREQ(original.info().formatName, kPsidFormat);
        data = dataFileOf(original);
        info = infoFileOf(original);
        icon = iconFileOf(original);
    }

    fixtures::ScratchFolder folder;
    Tune original;
    Bytes data;
    std::string info;
    Bytes icon;
};

TEST_F(Pairs, PairsOpenByEitherName) {
    struct Case {
        const char* dataName;
        const char* companionName;
        bool icon;
        const char* format;
    };
    const Case cases[] = {
        {"tune.dat", "tune.sid", false, kInfoFormat},
        {"Tune", "Tune.info", true, kIconFormat},
    };
    for (const Case& c : cases) {
        folder.clear();
        const std::string dataPath = folder.write(c.dataName, data);
        const std::string companionPath =
            c.icon ? folder.write(c.companionName, icon) : folder.write(c.companionName, info);
        for (const std::string& named : {dataPath, companionPath}) {
            Tune tune;
            ASSERT_TRUE(tune.open(named)) << named << ": " << tune.statusText();
            EXPECT_STREQ(tune.info().formatName, c.format);
            EXPECT_EQ(tune.info().dataFileName, c.dataName);
            EXPECT_EQ(tune.info().infoFileName, c.companionName);
            EXPECT_EQ(tune.info().directory, (std::filesystem::path(dataPath).parent_path() / "").string());
            EXPECT_EQ(tune.info().dataFileLength, data.size());
            expectSameTune(original, tune, named);
        }
    }
}

TEST_F(Pairs, CrunchedFilesLoadLikeTheirOriginals) {
    {
        Tune tune;
        ASSERT_TRUE(tune.open(folder.write("packed.sid", pptest::pack(fixturePsid()))));
        EXPECT_STREQ(tune.info().formatName, kPsidFormat);
        EXPECT_EQ(tune.info().dataFileLength, fixturePsid().size()) << "the decompressed length";
        expectSameTune(original, tune, "crunched PSID");
    }
    struct Case {
        const char* name;
        bool packData, packCompanion;
        bool icon;
    };
    const Case cases[] = {
        {"crunched data, info text", true, false, false}, {"data, crunched info text", false, true, false},
        {"both crunched, info text", true, true, false},  {"crunched data, icon", true, false, true},
        {"data, crunched icon", false, true, true},
    };
    for (const Case& c : cases) {
        folder.clear();
        const Bytes companion = c.icon ? icon : asBytes(info);
        const std::string dataPath = folder.write("song.dat", c.packData ? pptest::pack(data) : data);
        const std::string companionPath =
            folder.write(c.icon ? "song.info" : "song.inf", c.packCompanion ? pptest::pack(companion) : companion);
        for (const std::string& named : {dataPath, companionPath}) {
            Tune tune;
            ASSERT_TRUE(tune.open(named)) << c.name << " " << named << ": " << tune.statusText();
            EXPECT_EQ(tune.info().dataFileLength, data.size()) << c.name;
            expectSameTune(original, tune, std::string(c.name) + " via " + named);
        }
    }
}

TEST_F(Pairs, HalfAPairIsReported) {
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"data.prg", data, kNoFormat},
        {"info.sid", asBytes(info), kNoData},
        {"icon.info", icon, kNoData},
    };
    for (const Case& c : cases) {
        folder.clear();
        Tune tune;
        EXPECT_FALSE(tune.open(folder.write(c.name, c.file))) << c.name;
        EXPECT_STREQ(tune.statusText(), c.message) << c.name;
        EXPECT_STREQ(tune.info().formatName, "N/A") << c.name;
        EXPECT_FALSE(tune.ok());
    }
}

TEST_F(Pairs, SearchPassesOverCompanionsThatDoNotFit) {
    // tune.inf comes before tune.info in the search; an icon without its
    // COPYRIGHT tool type is not accepted, so the search goes on.
    icontest::IconLayout incomplete;
    incomplete.toolTypes = icontest::playSidToolTypes();
    incomplete.toolTypes.pop_back();
    folder.write("tune.inf", icontest::buildIcon(incomplete));
    folder.write("tune.info", icon);
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("tune", data))) << tune.statusText();
    EXPECT_EQ(tune.info().infoFileName, "tune.info");
    expectSameTune(original, tune, "after an incomplete icon");
}

TEST_F(Pairs, OneByteDataFileCannotServeAnIcon) {
    // The icon leaves the load address to the data, which a single byte
    // cannot give: tune.sid is passed over and tune.dat taken.
    folder.write("tune.sid", Bytes{0x60});
    const std::string iconPath = folder.write("tune.info", icon);
    {
        Tune tune;
        EXPECT_FALSE(tune.open(iconPath));
        EXPECT_STREQ(tune.statusText(), kNoData);
    }
    folder.write("tune.dat", data);
    Tune tune;
    ASSERT_TRUE(tune.open(iconPath)) << tune.statusText();
    EXPECT_EQ(tune.info().dataFileName, "tune.dat");
    expectSameTune(original, tune, "second candidate");
}

TEST_F(Pairs, DamagedCrunchedFilesReportTheDecoder) {
    Bytes corrupt = pptest::pack(data);
    corrupt[corrupt.size() - 2] ^= 0x40;  // claims other length: the stream no longer fits
    Tune tune;
    EXPECT_FALSE(tune.open(folder.write("broken.sid", corrupt)));
    EXPECT_STREQ(tune.statusText(), "PowerPacker: Packed data is corrupt");
    EXPECT_STREQ(tune.info().formatName, "N/A");

    // A damaged companion is only a candidate that failed to load.
    folder.clear();
    const std::string dataPath = folder.write("tune.dat", data);
    Bytes packedInfo = pptest::pack(asBytes(info));
    packedInfo.back() = 40;
    folder.write("tune.sid", packedInfo);
    Tune pair;
    EXPECT_FALSE(pair.open(dataPath));
    EXPECT_STREQ(pair.statusText(), kNoFormat);
}

TEST_F(Pairs, UnknownEfficiencyTableIsLoadedRaw) {
    // "PP20" with a table no cruncher writes: the file is just data, and the
    // info file next to it describes it, header bytes and all.
    Bytes odd{'P', 'P', '2', '0', 1, 2, 3, 4};
    odd.insert(odd.end(), data.begin(), data.end());
    const std::string dataPath = folder.write("odd.dat", odd);
    folder.write("odd.sid", "MELODEX INFOFILE\nNAME=odd\n");
    Tune tune;
    ASSERT_TRUE(tune.open(dataPath)) << tune.statusText();
    EXPECT_EQ(tune.info().dataFileLength, odd.size());
    EXPECT_EQ(tune.info().loadAddress, 0x5050) << "\"PP\" read as the load address";
}

// Every PSID tune of the shared collection, as an info pair, an icon pair
// (each opened by both names) and crunched.
TEST(PairsOfRealTunes, LoadLikeThePsidOriginals) {
    const std::filesystem::path root(RESONOTE_SHARED_TUNES_DIR);
    if (!std::filesystem::is_directory(root)) {
        GTEST_SKIP() << "shared tunes not found in " << root;
    }
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".sid") {
            tunes.push_back(entry.path());
        }
    }
    std::sort(tunes.begin(), tunes.end());
    fixtures::ScratchFolder folder;
    int compared = 0;
    for (std::size_t n = 0; n < tunes.size(); ++n) {
        Tune original;
        if (!original.open(tunes[n].string()) || std::string(original.info().formatName) != kPsidFormat) {
            continue;  // RSID and other files this program does not play
        }
        const std::string name = tunes[n].lexically_relative(root).string();
        const Bytes data = dataFileOf(original);
        const std::string info = infoFileOf(original);
        const struct {
            const char* dataName;
            const char* companionName;
            Bytes companion;
        } pairs[] = {
            {"tune.dat", "tune.sid", Bytes(info.begin(), info.end())},
            {"tune", "tune.info", iconFileOf(original)},
        };
        for (const auto& p : pairs) {
            folder.clear();
            const std::string dataPath = folder.write(p.dataName, data);
            const std::string companionPath = folder.write(p.companionName, p.companion);
            for (const std::string& named : {dataPath, companionPath}) {
                // Sidplayer music in a PSID is, as a raw data file, a MUS
                // file in its own right and is read as one when named: only
                // its info or icon file makes the pair.
                if (original.info().needsMusPlayer && named == dataPath) {
                    continue;
                }
                Tune pair;
                pair.open(named);
                expectSameTune(original, pair, name + " as a pair via " + named);
            }
        }
        Tune packed;
        packed.open(folder.write("packed.sid", pptest::pack(fixtures::readFile(tunes[n]))));
        expectSameTune(original, packed, name + " crunched");
        ++compared;
        if (::testing::Test::HasFailure()) {
            break;  // one broken tune says enough
        }
    }
    EXPECT_GT(compared, 100);
    RecordProperty("tunes", compared);
}

}  // namespace
