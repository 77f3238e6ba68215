// The song-length database: parsing, lookup, time values and messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "songlength/songlength_database.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

// Writes song-length texts to a scratch folder, loads them through SonglengthDatabase and checks
// entry counts, times and exact error texts. Many tests use the Database helper, which writes and
// loads one file when built and turns a failed lookup into -1; the others call load and lookup
// directly. The error text changes with each load or lookup, so it is checked before the next such
// call. parseSongTime is tested by itself at the end.
constexpr char kKeyA[] = "0123456789abcdef0123456789abcdef";
constexpr char kKeyB[] = "ffffffffffffffffffffffffffffffff";
constexpr char kKeyC[] = "8000000000000000000000000000000a";

constexpr char kNoError[] = "No error.";
constexpr char kNoEntry[] = "No database entry for this sidtune!";
constexpr char kTooHigh[] = "Requested song number too high! Wrong songlengths file version?";

struct Database {
    // Declared before db so that it is destroyed after it: the file's folder outlives the database
    // that loaded from it.
    fixtures::ScratchFolder folder;
    SonglengthDatabase db;
    bool loaded = false;

    explicit Database(const std::string& text) { loaded = db.load(folder.write("Songlengths.txt", text)); }

    // Song numbers start at 1. A failed lookup sets its output to 0, and -1 keeps that apart from
    // a time; the reason stays in db.errorText().
    int seconds(const std::string& key, int song) {
        int s = -1;
        return db.lookup(key, song, s) ? s : -1;
    }
};

// A text without a final LF stays without a line end, which the check of an unterminated last
// entry needs.
std::string withLineEnds(const std::string& lfText, const std::string& lineEnd) {
    std::string out;
    for (const char c : lfText) {
        if (c == '\n') {
            out += lineEnd;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TEST(SonglengthDatabase, StartsEmptyWithTheOpenMessage) {
    SonglengthDatabase db;
    EXPECT_EQ(db.entryCount(), 0u);
    EXPECT_STREQ(db.errorText(), "Failed to open Songlengths.txt!");
    // Starts at 5 so that the 0 below proves lookup writes its output on failure too.
    int seconds = 5;
    EXPECT_FALSE(db.lookup(kKeyA, 1, seconds));
    EXPECT_EQ(seconds, 0);
    EXPECT_STREQ(db.errorText(), kNoEntry);
}

TEST(SonglengthDatabase, LineEndsSectionsAndCommentsIndexTheSameEntries) {
    const std::string text = std::string("[Database]\n; /MUSICIANS/A/Tune.sid\n") + kKeyA +
                             "=1:02 0:45(G) 3\n\n; comment\n" + kKeyB + "=0:10\n\n\n" + kKeyC + "=7";
    for (const std::string lineEnd : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(lineEnd));
        Database d(withLineEnds(text, lineEnd));
        ASSERT_TRUE(d.loaded);
        EXPECT_STREQ(d.db.errorText(), kNoError);
        EXPECT_EQ(d.db.entryCount(), 3u);
        // Song 3 is the plain "3"; it is found only if the "(G)" after the second time is not
        // counted as a time of its own.
        EXPECT_EQ(d.seconds(kKeyA, 3), 3);
        EXPECT_EQ(d.seconds(kKeyB, 1), 10);
        EXPECT_EQ(d.seconds(kKeyC, 1), 7);  // the last line has no line end
    }
}

TEST(SonglengthDatabase, OnlyKeysOf32CharactersFollowedByEqualsAreIndexed) {
    const std::string key31(31, 'a');
    const std::string key33(33, 'b');
    // Only the kKeyC line is well formed. The others have 31 or 33 characters, a space before or
    // after the key, or, in the last line, the right length but a '-' among the hex digits.
    const std::string text = key31 + "=1:00\n" + key33 + "=1:00\n" + " " + kKeyA + "=1:00\n" + std::string(kKeyB) +
                             " =1:00\n" + std::string(kKeyC) + "=1:00\n" + "0123456789abcdef-123456789abcdef=1:00\n";
    Database d(text);
    ASSERT_TRUE(d.loaded);
    EXPECT_EQ(d.db.entryCount(), 1u);
    EXPECT_EQ(d.seconds(kKeyC, 1), 60);
    EXPECT_EQ(d.seconds(kKeyA, 1), -1);
    EXPECT_EQ(d.seconds(kKeyB, 1), -1);
}

TEST(SonglengthDatabase, LookupReadsEachSongsTime) {
    Database d(std::string(kKeyA) + "=1:02 0:45(G) 3 0:00 12:34.5\n");
    // 0:00 is reported as 1 second, and 12:34.5 as 12 * 60 + 34 = 754 with the fraction dropped.
    const std::pair<int, int> expected[] = {{1, 62}, {2, 45}, {3, 3}, {4, 1}, {5, 754}};
    for (const auto& [song, seconds] : expected) {
        EXPECT_EQ(d.seconds(kKeyA, song), seconds) << "song " << song;
        EXPECT_STREQ(d.db.errorText(), kNoError);
    }
    int seconds = -1;
    // Song 6 is one past the five stored times; the key is known, so the message is about the song
    // number.
    EXPECT_FALSE(d.db.lookup(kKeyA, 6, seconds));
    EXPECT_EQ(seconds, 0);
    EXPECT_STREQ(d.db.errorText(), kTooHigh);
    EXPECT_FALSE(d.db.lookup(kKeyA, 1000, seconds));
    EXPECT_STREQ(d.db.errorText(), kTooHigh);
}

TEST(SonglengthDatabase, EntryWithoutTimesHasNoSongs) {
    // The key is indexed even with nothing after the '=', so the failure is kTooHigh and not
    // kNoEntry; spaces alone do not make a time.
    Database d(std::string(kKeyA) + "=\n" + kKeyB + "=   \n");
    for (const char* key : {kKeyA, kKeyB}) {
        int seconds = -1;
        EXPECT_FALSE(d.db.lookup(key, 1, seconds));
        EXPECT_STREQ(d.db.errorText(), kTooHigh);
    }
}

TEST(SonglengthDatabase, FingerprintsOfOtherCaseOrLengthAreNotFound) {
    Database d(std::string(kKeyA) + "=1:00\n" + "ABCDEF0123456789ABCDEF0123456789=2:00\n");
    const std::string cases[] = {
        "0123456789ABCDEF0123456789ABCDEF",  // upper case of a lower-case key
        "abcdef0123456789abcdef0123456789",  // lower case of an upper-case key
        std::string(kKeyA).substr(0, 31),    // too short
        std::string(kKeyA) + "0",            // too long
        "",
    };
    for (const std::string& key : cases) {
        int seconds = -1;
        EXPECT_FALSE(d.db.lookup(key, 1, seconds)) << key;
        EXPECT_EQ(seconds, 0);
        EXPECT_STREQ(d.db.errorText(), kNoEntry);
    }
    // The upper-case key is in the file and found as written.
    EXPECT_EQ(d.seconds("ABCDEF0123456789ABCDEF0123456789", 1), 120);
    // A longer text that includes the '=' matches the entry's start.
    EXPECT_EQ(d.seconds(std::string(kKeyA) + "=", 1), 60);
}

TEST(SonglengthDatabase, FindsEveryEntryOfALargeIndex) {
    std::string text = "[Database]\n";
    std::vector<std::string> keys;
    for (unsigned i = 0; i < 1000; ++i) {
        char key[33];
        // The second and fourth words hold i and ~i, so no two keys are equal. The multiplied
        // first word puts them in the file out of order: i = 1 gives 9e3779b1, i = 2 gives
        // 3c6ef362.
        std::snprintf(key, sizeof key, "%08x%08x%08x%08x", i * 2654435761u, i, i * 40503u, ~i);
        keys.push_back(key);
        // Each entry gets its own time, so a lookup that lands on a neighbour is noticed.
        text += keys.back() + "=" + std::to_string(i + 1) + "\n";
    }
    Database d(text);
    ASSERT_EQ(d.db.entryCount(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(d.seconds(keys[i], 1), static_cast<int>(i + 1)) << keys[i];
    }
    EXPECT_EQ(d.seconds("00000000000000000000000000000000", 1), -1);
    // 'z' sorts after every hex digit, so this search runs past the last key.
    EXPECT_EQ(d.seconds("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 1), -1);
}

// A file with text but no entries loads, while the empty file in FilesThatCannotBeUsed fails.
TEST(SonglengthDatabase, SectionAndCommentsOnlyLoadsWithNoEntries) {
    Database d("[Database]\n; nothing here\n;\n");
    EXPECT_TRUE(d.loaded);
    EXPECT_EQ(d.db.entryCount(), 0u);
    int seconds;
    EXPECT_FALSE(d.db.lookup(kKeyA, 1, seconds));
    EXPECT_STREQ(d.db.errorText(), kNoEntry);
}

TEST(SonglengthDatabase, ANulByteEndsTheText) {
    std::string text = std::string(kKeyA) + "=1:00\n";
    // The explicit length is needed: a string made from "\0" alone would be empty and no NUL would
    // reach the file.
    text += std::string("\0", 1) + kKeyB + "=2:00\n";
    Database d(text);
    ASSERT_TRUE(d.loaded);
    EXPECT_EQ(d.db.entryCount(), 1u);
    EXPECT_EQ(d.seconds(kKeyB, 1), -1);

    // A NUL inside an entry ends its times there.
    std::string inside = std::string(kKeyC) + "=1:00" + std::string("\0", 1) + " 2:00\n";
    Database e(inside);
    EXPECT_EQ(e.seconds(kKeyC, 1), 60);
    EXPECT_EQ(e.seconds(kKeyC, 2), -1);
}

TEST(SonglengthDatabase, BinaryFileLoadsWithoutEntries) {
    std::string noise;
    for (int i = 1; i < 5000; ++i) {
        // The remainder is 0 to 254, so the values are 1 to 255. 131 and 255 share no factor, so
        // each of them turns up, '=' and line ends included.
        noise += static_cast<char>((i * 131 + 17) % 255 + 1);  // no NUL
    }
    Database d(noise);
    EXPECT_TRUE(d.loaded);
    EXPECT_EQ(d.db.entryCount(), 0u);
}

TEST(SonglengthDatabase, FilesThatCannotBeUsed) {
    fixtures::ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "folder");
    const std::string huge = (folder.path() / "huge.txt").string();
    { std::ofstream(huge, std::ios::binary) << kKeyA << "=1:00\n"; }
    // One byte over the limit. The valid entry at the start would be indexed if the size did not
    // stop the load, and the entry count below would show it.
    std::filesystem::resize_file(huge, SonglengthDatabase::maxFileSize + 1);  // sparse
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {(folder.path() / "missing.txt").string(), "Failed to open missing.txt: No such file or directory"},
        {folder.write("empty.txt", std::string()), "Failed to read empty.txt!"},
        {(folder.path() / "folder").string(), "Failed to open folder: not a regular file"},
        {huge, "huge.txt is larger than 512 MiB; not a song-length database"},
        {(folder.path() / "fifo.txt").string(), "Failed to open fifo.txt: not a regular file"},  // never blocks
    };
    // The table holds only paths, so the FIFO may be made after it, but it must exist before the
    // loop. A plain open of a FIFO for reading waits for a writer, which would hang the test.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.txt").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh object for each case, so no message or entry is left over from the one before.
        SonglengthDatabase db;
        EXPECT_FALSE(db.load(c.path));
        EXPECT_STREQ(db.errorText(), c.message);
        EXPECT_EQ(db.entryCount(), 0u);
        EXPECT_FALSE(db.ready());
    }
}

TEST(SonglengthDatabase, ReloadReplacesTheContents) {
    fixtures::ScratchFolder folder;
    SonglengthDatabase db;
    ASSERT_TRUE(db.load(folder.write("a.txt", std::string(kKeyA) + "=1:00\n")));
    EXPECT_EQ(db.path(), (folder.path() / "a.txt").string());
    // The failed load also drops the entry of a.txt; the old contents are not kept as a fallback.
    EXPECT_FALSE(db.load(folder.write("b.txt", std::string())));
    EXPECT_EQ(db.entryCount(), 0u);
    int seconds;
    EXPECT_FALSE(db.lookup(kKeyA, 1, seconds));
    EXPECT_STREQ(db.errorText(), kNoEntry);
}

TEST(SongTime, ParsesMinutesSecondsAndPlainSeconds) {
    // A missing part counts as 0, so ":30" is 30 and "5:" is 300. Zero times become 1, which
    // leaves 0 for text without a number. Digits too many for the range give the cap 33554431
    // (2^25 - 1) and do not wrap.
    const std::pair<const char*, int> cases[] = {
        {"1:02", 62},
        {"0:45(G)", 45},
        {"3", 3},
        {"0:00", 1},
        {"0", 1},
        {"12:34.567", 754},
        {"1:02:03", 3720},
        {":30", 30},
        {"abc", 0},
        {"", 0},
        {"99999999999999999999:99", 33554431},
        {"5:", 300},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(parseSongTime(text), seconds) << '"' << text << '"';
    }
}

}  // namespace
