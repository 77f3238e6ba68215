// The tune fingerprint and song lengths by fingerprint or whole-file MD5,
// on small built tunes and on the real HVSC database when it is present.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "songlength/hvsc_songlengths.h"
#include "songlength/md5.h"
#include "songlength/song_lengths.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using fixtures::Bytes;
using fixtures::PsidFields;

// Low byte first: 0x1003 is added as 03 10. Bits above the sixteenth are dropped.
void appendWord(Bytes& bytes, unsigned value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The fingerprint input written out by hand.
Bytes expectedInput(const Bytes& c64Data, unsigned init, unsigned play, unsigned songs,
                    const std::vector<std::uint8_t>& speeds, bool ntsc) {
    // The order matters for the digest: the C64 data, then init, play and song count as words,
    // then one speed byte for each song.
    Bytes input = c64Data;
    appendWord(input, init);
    appendWord(input, play);
    appendWord(input, songs);
    input.insert(input.end(), speeds.begin(), speeds.end());
    // Only NTSC adds a byte. PAL and an unstated clock add nothing, which is why they share a
    // fingerprint.
    if (ntsc) {
        input.push_back(2);
    }
    return input;
}

std::string fingerprintOf(const Bytes& file) {
    fixtures::ScratchFolder folder;
    Tune tune;
    // If the tune does not open, the test is marked as failed and goes on with the empty
    // fingerprint of an unloaded tune.
    EXPECT_TRUE(tune.open(folder.write("t.sid", file)));
    return tuneFingerprint(tune);
}

TEST(Fingerprint, CoversDataAddressesSongsAndSpeeds) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::uint16_t songs;
        std::uint32_t speed;
        bool ntsc;
    };
    // Bit 0 of the speed field belongs to song 1. 0x80000001 has bits 0 and 31 set, so song 1 and
    // songs 32 to 40 run on CIA; 0x7FFFFFFF is the reverse for the late songs, with 1 to 31 on CIA
    // and 32 to 40 on VBI.
    const Case cases[] = {
        {"PAL, one song", 0x04, 1, 0, false},
        {"clock unstated", 0x00, 1, 0, false},
        {"clock either", 0x0C, 1, 0, false},
        {"NTSC", 0x08, 1, 0, true},
        {"three songs, song 2 on CIA", 0x04, 3, 0x2, false},
        {"40 songs, song 32 on CIA", 0x04, 40, 0x80000001, false},
        {"40 songs, song 32 on VBI", 0x04, 40, 0x7FFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsidFields fields;
        fields.flags = c.flags;
        fields.songs = c.songs;
        fields.startSong = 1;
        fields.speed = c.speed;
        std::vector<std::uint8_t> speeds;
        // A set bit gives 60 and a clear one 0, so 0x2 with three songs gives 0, 60, 0. Limiting
        // the shift to 31 also keeps it inside the 32-bit field.
        for (unsigned i = 0; i < c.songs; ++i) {
            // Songs above 32 count with the speed of song 32.
            speeds.push_back((c.speed >> std::min(i, 31u)) & 1 ? 60 : 0);
        }
        // 0x1000 and 0x1003 have to match the init and play addresses that PsidFields starts with,
        // since the case does not set them.
        const Bytes input = expectedInput(fixtures::sampleData(), 0x1000, 0x1003, c.songs, speeds, c.ntsc);
        EXPECT_EQ(fingerprintOf(fixtures::psidFile(fields)), md5Hex(input));
    }
}

TEST(Fingerprint, NtscDiffersFromPalAndUnstated) {
    PsidFields pal, ntsc, unstated;
    pal.flags = 0x04;
    ntsc.flags = 0x08;
    unstated.flags = 0x00;
    const std::string a = fingerprintOf(fixtures::psidFile(pal));
    EXPECT_EQ(a, fingerprintOf(fixtures::psidFile(unstated)));
    EXPECT_NE(a, fingerprintOf(fixtures::psidFile(ntsc)));
}

TEST(Fingerprint, LeavesOutTheHeaderAndTheLoadAddressFromTheData) {
    PsidFields inHeader;  // load address $1000 in the header
    PsidFields inData;
    // A load address of 0 in the header means that the data begins with the real one, low byte
    // first.
    inData.loadAddress = 0;
    inData.name = "Another name";  // texts are not part of it either
    // These two bytes are $1000 again, so both files load the same code to the same place and
    // differ only in how they say so.
    Bytes data = {0x00, 0x10};
    const Bytes code = fixtures::sampleData();
    data.insert(data.end(), code.begin(), code.end());
    EXPECT_EQ(fingerprintOf(fixtures::psidFile(inHeader)), fingerprintOf(fixtures::psidFile(inData, data)));
}

TEST(Fingerprint, NothingForATuneThatIsNotLoaded) {
    Tune tune;
    Md5 md5;
    // An unloaded tune adds no bytes, so the digest is that of empty input. The two text functions
    // return an empty string instead, so callers cannot take that digest for a key.
    tune.computeFingerprint(md5);
    md5.finalize();
    EXPECT_EQ(md5.hexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(tuneFingerprint(tune), "");
    EXPECT_EQ(dataFileMd5(tune), "");
}

TEST(SongLengths, FingerprintFirstThenWholeFileMd5) {
    fixtures::ScratchFolder folder;
    PsidFields fields;
    fields.songs = 2;
    const Bytes file = fixtures::psidFile(fields);
    Tune tune;
    ASSERT_TRUE(tune.open(folder.write("t.sid", file)));
    const std::string fingerprint = tuneFingerprint(tune);
    const std::string wholeFile = md5Hex(file);
    // The cases below tell the two keys apart by their times, which works only if the keys differ.
    ASSERT_NE(fingerprint, wholeFile);
    EXPECT_EQ(dataFileMd5(tune), wholeFile);

    struct Case {
        const char* what;
        std::string text;
        bool found;
        int seconds;
        const char* message;
    };
    // Song 2 is asked for each time, so "1:00 2:00" gives 120 seconds and "0:30 0:40" gives 40. In
    // the last case the fingerprint entry has a time for song 1 only; the search ends there with
    // an error, although the whole-file entry has a second time.
    const Case cases[] = {
        {"old database", fingerprint + "=1:00 2:00\n", true, 120, "No error."},
        {"new database", wholeFile + "=0:30 0:40\n", true, 40, "No error."},
        {"both: the fingerprint wins", wholeFile + "=0:30 0:40\n" + fingerprint + "=1:00 2:00\n", true, 120,
         "No error."},
        {"neither", std::string(32, 'a') + "=1:00\n", false, 0, "No database entry for this sidtune!"},
        {"fingerprint entry too short: no fallback", fingerprint + "=1:00\n" + wholeFile + "=0:30 0:40\n", false, 0,
         "Requested song number too high! Wrong songlengths file version?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database for each case keeps entries of the case before out of the search.
        SonglengthDatabase db;
        ASSERT_TRUE(db.load(folder.write("Songlengths.txt", c.text)));
        const SongLength length = findSongLength(db, tune, 2);
        EXPECT_EQ(length.found, c.found);
        EXPECT_EQ(length.seconds, c.seconds);
        EXPECT_STREQ(length.message, c.message);
    }
}

TEST(SongLengths, LoadingTheDatabaseNamedInTheSettings) {
    fixtures::ScratchFolder folder;
    SonglengthDatabase db;
    // Starts with some text, so that the empty string expected below shows that the call cleared
    // it.
    std::string problem = "x";
    EXPECT_FALSE(loadSonglengthDatabase(db, "None", problem));
    EXPECT_EQ(problem, "");
    // Only the exact "None" is the marker; "none" is a file name.
    EXPECT_FALSE(loadSonglengthDatabase(db, "none", problem));
    EXPECT_EQ(problem, "Failed to open none: No such file or directory");
    // A heading and a comment without a single entry are not accepted as a database.
    EXPECT_FALSE(loadSonglengthDatabase(db, folder.write("c.txt", std::string("[Database]\n; x\n")), problem));
    EXPECT_EQ(problem, "File doesn't appear to be a songlength database!");
    EXPECT_TRUE(loadSonglengthDatabase(db, folder.write("d.txt", std::string(32, 'a') + "=1\n"), problem));
    // Success clears the message that the failed load before it left behind.
    EXPECT_EQ(problem, "");
}

// Checks the program against a real tune collection. Skipping in SetUp keeps the test body from
// running when the collection is not there.
class RealDatabase : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::path(RESONOTE_SHARED_TUNES_DIR);
        if (!std::filesystem::exists(root_ / "songlengths" / "HVSC69_Songlengths.txt")) {
            GTEST_SKIP() << "no HVSC song-length database under " << root_;
        }
    }

    // Every PSID tune of hvsc69 gets the key and the lengths the database
    // lists for its path.
    void checkTunes(const char* databaseName, bool byFingerprint) {
        const std::filesystem::path file = root_ / "songlengths" / databaseName;
        SonglengthDatabase db;
        ASSERT_TRUE(db.load(file.string())) << db.errorText();
        // Both database files are expected to hold this number of entries, so a load that stops
        // early is noticed.
        EXPECT_EQ(db.entryCount(), 50705u);
        const auto entries = hvsc::entriesByPath(file);
        int checked = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root_ / "hvsc69")) {
            if (!item.is_regular_file() || item.path().extension() != ".sid") {
                continue;
            }
            // Turns the file's place below hvsc69 into the form of the comment lines:
            // "hvsc69/MUSICIANS/a.sid" becomes "/MUSICIANS/a.sid".
            const std::string hvscPath =
                (std::filesystem::path("/") / item.path().lexically_relative(root_ / "hvsc69")).string();
            SCOPED_TRACE(hvscPath);
            Tune tune;
            if (!tune.open(item.path().string())) {
                continue;  // RSID and PSID v3/v4 are not read
            }
            const auto entry = entries.find(hvscPath);
            // The entry is used right after this, so a path that is not listed has to end the walk
            // here.
            ASSERT_NE(entry, entries.end());
            const std::string key = hvsc::key(entry->second);
            EXPECT_EQ(byFingerprint ? tuneFingerprint(tune) : dataFileMd5(tune), key);
            const std::vector<int> seconds = hvsc::songSeconds(entry->second);
            // The loop below takes its song numbers from this list, so the counts have to agree
            // first.
            ASSERT_EQ(seconds.size(), tune.info().songCount);
            for (int song = 1; song <= static_cast<int>(seconds.size()); ++song) {
                const SongLength length = findSongLength(db, tune, song);
                EXPECT_TRUE(length.found) << "song " << song << ": " << length.message;
                // Songs count from 1 and the list from 0.
                EXPECT_EQ(length.seconds, seconds[static_cast<std::size_t>(song - 1)]) << "song " << song;
            }
            ++checked;
        }
        // Tunes that do not open are passed over, so this makes sure that the walk did not pass by
        // checking almost nothing.
        EXPECT_GT(checked, 100);
    }

    std::filesystem::path root_;
};

TEST_F(RealDatabase, OldDatabaseFindsEveryTuneByFingerprint) { checkTunes("HVSC69_Songlengths.txt", true); }

// The keys here are not fingerprints, so findSongLength gets its result from the whole-file MD5
// that it tries second.
TEST_F(RealDatabase, NewDatabaseFindsEveryTuneByWholeFileMd5) { checkTunes("HVSC69_Songlengths.md5", false); }

}  // namespace
