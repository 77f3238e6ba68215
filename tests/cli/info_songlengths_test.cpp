// `resonote info --songlengths DATABASE`: fingerprints and song lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "songlength/hvsc_songlengths.h"
#include "songlength/md5.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

using json = nlohmann::ordered_json;

// The lengths are printed in whole seconds, in song order: 1:02 is 62 and 0:45 is 45. The list has
// one place per song of the tune, not per length in the database, so the third song shows as null.
TEST(InfoSonglengths, AddsFingerprintAndLengthsWithNullForUnknownSongs) {
    fixtures::ScratchFolder folder;
    fixtures::PsidFields fields;
    fields.songs = 3;
    const fixtures::Bytes file = fixtures::psidFile(fields);
    const std::string tune = folder.write("three.sid", file);
    // Found through the whole-file MD5 (the new kind of database), two songs only
    // for a three-song tune: the third has no length.
    const std::string database =
        folder.write("Songlengths.md5", std::string("[Database]\n") + md5Hex(file) + "=1:02 0:45\n");

    const cli::Result result = cli::run({"info", "--json", "--songlengths", database, tune});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const json object = json::parse(result.out);
    // An MD5 written as hex digits: 16 bytes, two digits each.
    EXPECT_EQ(object["fingerprint"].get<std::string>().size(), 32u);
    EXPECT_EQ(object["songLengths"], json({62, 45, nullptr}));
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    // The index of the last key but one would wrap on a shorter list, so stop here first.
    ASSERT_GE(keys.size(), 3u);
    // The two fields are added after the usual ones, in this order, so the records without
    // --songlengths keep their layout.
    EXPECT_EQ(keys[keys.size() - 2], "fingerprint");
    EXPECT_EQ(keys.back(), "songLengths");

    // The text form puts the lengths on one line and shows the unknown one as a dash.
    const cli::Result text = cli::run({"info", "--songlengths", database, tune});
    EXPECT_NE(text.out.find("songLengths:         62 45 -\n"), std::string::npos) << text.out;
}

// The database holds an entry and can be used, so status 1 comes from the tune alone. With no tune
// there is no song to count: the list is empty, not filled with nulls.
TEST(InfoSonglengths, FileThatDidNotLoadHasNoFingerprint) {
    fixtures::ScratchFolder folder;
    const std::string database = folder.write("db.txt", std::string(32, 'a') + "=1:00\n");
    const cli::Result result =
        cli::run({"info", "--json", "--songlengths", database, (folder.path() / "missing.sid").string()});
    EXPECT_EQ(result.exitStatus, 1);
    const json object = json::parse(result.out);
    EXPECT_EQ(object["fingerprint"], nullptr);
    EXPECT_EQ(object["songLengths"], json::array());
}

// The tune is a good one, so only the database can be the cause. The run ends before the first
// record: the output stays empty, unlike for a tune that does not load, and the message goes to
// the error stream. The three cases are a missing file, an empty one, and one with a section line
// and a comment but no entry.
TEST(InfoSonglengths, UnusableDatabaseStopsWithItsMessage) {
    fixtures::ScratchFolder folder;
    const std::string tune = folder.write("t.sid", fixtures::psidFile(fixtures::PsidFields{}));
    const std::pair<std::string, const char*> cases[] = {
        {(folder.path() / "missing.txt").string(), "Failed to open missing.txt: No such file or directory"},
        {folder.write("empty.txt", std::string()), "Failed to read empty.txt!"},
        {folder.write("comments.txt", std::string("[Database]\n; none\n")),
         "File doesn't appear to be a songlength database!"},
    };
    for (const auto& [database, message] : cases) {
        const cli::Result result = cli::run({"info", "--json", "--songlengths", database, tune});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
}

// Every PSID tune of hvsc69 that the old database lists gets the database's
// fingerprint and every song's length, in one run.
TEST(InfoSonglengths, RealTunesGetTheirHvscLengths) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    const std::filesystem::path database = root / "songlengths" / "HVSC69_Songlengths.txt";
    if (!std::filesystem::exists(database)) {
        GTEST_SKIP() << "no HVSC song-length database under " << root;
    }
    const auto entries = hvsc::entriesByPath(database);
    std::vector<std::string> arguments = {"info", "--json", "--songlengths", database.string()};
    std::vector<std::string> hvscPaths;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root / "hvsc69")) {
        if (!item.is_regular_file() || item.path().extension() != ".sid") {
            continue;
        }
        const fixtures::Bytes file = fixtures::readFile(item.path().string());
        // The size is tested first because the other tests read fixed positions. Bytes 4 and 5
        // hold the version, high byte first.
        if (file.size() < 126 || std::memcmp(file.data(), "PSID", 4) != 0 || file[4] != 0 || file[5] >= 3) {
            continue;  // RSID and PSID v3/v4 are not read
        }
        arguments.push_back(item.path().string());
        // Rebuilds the path as the database writes it, from the collection's root with a leading
        // slash: hvsc69/A/b.sid under the root becomes /A/b.sid. It is pushed along with the
        // argument, so both lists keep the same order.
        hvscPaths.push_back((std::filesystem::path("/") / item.path().lexically_relative(root / "hvsc69")).string());
    }
    // Guards against a pass that proves little, should the folder be nearly empty or the filter
    // drop too much.
    ASSERT_GT(hvscPaths.size(), 100u);
    const cli::Result result = cli::run(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = cli::lines(result.out);
    // One record per tune, in argument order, is what lets lines[i] be checked against
    // hvscPaths[i].
    ASSERT_EQ(lines.size(), hvscPaths.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(hvscPaths[i]);
        const auto entry = entries.find(hvscPaths[i]);
        // This has to stop the test, since the entry is dereferenced just below.
        ASSERT_NE(entry, entries.end());
        const json object = json::parse(lines[i]);
        // The expected values come from the database entry found by path, while the command is
        // given only the tune file, so a wrong fingerprint cannot confirm itself.
        EXPECT_EQ(object["fingerprint"], hvsc::key(entry->second));
        EXPECT_EQ(object["songLengths"], json(hvsc::songSeconds(entry->second)));
    }
}

}  // namespace
