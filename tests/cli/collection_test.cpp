// `resonote convert` on collections: folders searched as trees, outputs
// mirrored below -o, resumable runs, the summary and progress, standard
// input and output, GNU-style messages, and `info --json` and
// `resonote options` as data.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "core/settings_store.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

const std::string kTone = std::string(RESONOTE_TEST_DATA_DIR) + "/test_tone.sid";
const std::string kExamples = RESONOTE_EXAMPLES_DIR;
const std::string kSharedTunes = RESONOTE_SHARED_TUNES_DIR;

using cli::contains;
using cli::readFile;

cli::Result convert(std::vector<std::string> arguments, const cli::RunSetup& setup = {}) {
    arguments.insert(arguments.begin(), {"convert", "--no-settings", "--seconds", "1"});
    return cli::run(arguments, {}, setup);
}

// Every file below `root`, relative, sorted.
std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// The summary line: "resonote: N files written, N skipped, N failed (T s)".
std::string summaryOf(const std::string& err) {
    const std::vector<std::string> lines = cli::lines(err);
    if (lines.empty()) return {};
    static const std::regex pattern("resonote: ([0-9]+ files? written, [0-9]+ skipped, [0-9]+ failed) \\([0-9.]+ s\\)");
    std::smatch match;
    return std::regex_match(lines.back(), match, pattern) ? match[1].str() : "no summary: " + lines.back();
}

// A small collection: tunes in folders, a pair, files that are not tunes and
// one damaged tune.
class Collection : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string tone = readFile(kTone);
        tree_.write("in/Top.sid", tone);
        tree_.write("in/A/Songs.sid", readFile(fs::path(kExamples) / "songs.sid"));
        tree_.write("in/A/B/Deep.sid", tone);
        tree_.write("in/Pair/X.dat", tone.substr(0x7C));
        tree_.write("in/Pair/X.inf",
                    "MELODEX INFOFILE\nADDRESS=0000,1000,101f\nSONGS=1,1\nSPEED=00000000\nNAME=Pair\nAUTHOR=A\n"
                    "COPYRIGHT=C\n");
        tree_.write("in/notes.txt", "not a tune\n");
        tree_.write("in/A/song.sng", std::string("GTS5\x01\x02\x03", 7));
        tree_.write("in/A/empty.wds", "");
    }
    std::string in() const { return (tree_.path() / "in").string(); }
    std::string out() const { return (tree_.path() / "out").string(); }
    void addDamagedTune() const { tree_.write("in/A/Broken.sid", readFile(kTone).substr(0, 0x40)); }

    fixtures::ScratchFolder tree_;
};

TEST_F(Collection, AFolderIsSearchedAndItsTreeMirroredBelowTheOutputFolder) {
    const cli::Result result = convert({"-j", "3", "-o", out(), in()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> expected = {"A/B/Deep_subtune1.mid", "A/Songs_subtune2.mid", "Pair/X_subtune1.mid",
                                               "Top_subtune1.mid"};
    EXPECT_EQ(filesBelow(out()), expected);
    // Listed in the sorted order of the search, whatever order they finished in.
    std::vector<std::string> listed;
    for (const std::string& line : cli::lines(result.out)) listed.push_back(fs::path(line).lexically_relative(out()));
    EXPECT_EQ(listed, expected);
    // The three files that are no tunes are skipped, not failed.
    EXPECT_EQ(summaryOf(result.err), "4 files written, 3 skipped, 0 failed");
    EXPECT_EQ(cli::lines(result.err).size(), 1u) << result.err;
}

TEST_F(Collection, WithoutAnOutputFolderEachOutputIsBesideItsTune) {
    const cli::Result result = convert({"-q", in()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::exists(fs::path(in()) / "A/B/Deep_subtune1.mid"));
    EXPECT_TRUE(fs::exists(fs::path(in()) / "Pair/X_subtune1.mid"));
    EXPECT_EQ(result.err, "");  // -q: no summary either
}

TEST_F(Collection, FilesThatAreNoTunesAreListedWithVerboseAndADamagedTuneFails) {
    addDamagedTune();
    const cli::Result result = convert({"-v", "-o", out(), in()});
    EXPECT_EQ(result.exitStatus, 1);
    for (const char* name : {"notes.txt", "A/song.sng", "A/empty.wds"})
        EXPECT_TRUE(contains(result.err, "resonote: " + (fs::path(in()) / name).string() + ": skipped: not a tune"))
            << name << "\n"
            << result.err;
    EXPECT_TRUE(contains(result.err, "resonote: " + (fs::path(in()) / "A/Broken.sid").string() + ": ERROR: "))
        << result.err;
    EXPECT_EQ(summaryOf(result.err), "4 files written, 3 skipped, 1 failed");
    // GNU style: every line on stderr names the program.
    for (const std::string& line : cli::lines(result.err)) EXPECT_EQ(line.rfind("resonote: ", 0), 0u) << line;
}

TEST_F(Collection, ARunIsResumedWithSkipExisting) {
    ASSERT_EQ(convert({"-q", "-o", out(), in()}).exitStatus, 0);
    fs::remove(fs::path(out()) / "A/Songs_subtune2.mid");
    const std::string kept = readFile(fs::path(out()) / "Top_subtune1.mid");
    // Without -n or -f existing outputs fail, as before.
    const cli::Result again = convert({"-o", out(), in()});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(summaryOf(again.err), "1 file written, 3 skipped, 3 failed");
    fs::remove(fs::path(out()) / "A/Songs_subtune2.mid");
    const cli::Result resumed = convert({"-n", "-o", out(), in()});
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    EXPECT_EQ(summaryOf(resumed.err), "1 file written, 6 skipped, 0 failed");
    EXPECT_EQ(cli::lines(resumed.out), std::vector<std::string>{(fs::path(out()) / "A/Songs_subtune2.mid").string()});
    EXPECT_EQ(readFile(fs::path(out()) / "Top_subtune1.mid"), kept);
    EXPECT_EQ(convert({"-n", "-f", in()}).exitStatus, 2);  // one or the other
}

TEST_F(Collection, LinksToFoldersAreFollowedOnlyWhenAskedAndLoopsNever) {
    fs::create_directory_symlink(fs::path(in()) / "A", fs::path(in()) / "Z_link");
    fs::create_directory_symlink("..", fs::path(in()) / "A/B/loop");
    ASSERT_EQ(convert({"-q", "-o", out(), in()}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(fs::path(out()) / "Z_link"));
    fs::remove_all(out());
    const cli::Result followed = convert({"-L", "-o", out(), in()});
    ASSERT_EQ(followed.exitStatus, 0) << followed.err;
    // The folder behind the link is searched once, where the search meets
    // it first (A before Z_link); the loop back to A is not followed again.
    EXPECT_TRUE(fs::exists(fs::path(out()) / "A/B/Deep_subtune1.mid"));
    EXPECT_FALSE(fs::exists(fs::path(out()) / "Z_link"));
    EXPECT_FALSE(fs::exists(fs::path(out()) / "A/B/loop"));
}

TEST_F(Collection, ProgressGoesToATerminalOnlyAndReaches100Percent) {
    const cli::Result plain = convert({"-o", out(), in()});
    EXPECT_FALSE(contains(plain.err, "\r")) << plain.err;
    // Under a terminal (script(1) gives the program one).
    std::string command;
    for (const std::string& part : {std::string(RESONOTE_BIN_DIR) + "/resonote", std::string("convert"),
                                    std::string("--no-settings"), std::string("-f"), std::string("-o"), out(), in()})
        command += cli::quoted(part) + ' ';
    const cli::Result terminal = cli::run({}, {}, {{}, "script -qec " + cli::quoted(command) + " /dev/null; true"});
    if (!contains(terminal.out, "files written")) GTEST_SKIP() << "no script(1) to make a terminal";
    EXPECT_TRUE(contains(terminal.out, "100%  4/4 files")) << terminal.out;
}

TEST_F(Collection, StandardInputAndOutput) {
    const std::string tone = readFile(kTone);
    ASSERT_EQ(convert({"-q", "-o", (tree_.path() / "file.mid").string(), kTone}).exitStatus, 0);
    // "-" reads the tune; "-o -" writes the one output, and only it, to stdout.
    const cli::Result piped = convert({"-o", "-", "-"}, {kTone, ""});
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.out, readFile(tree_.path() / "file.mid"));
    // A tune from standard input is named "stdin"; a name ending in '/' is
    // a folder, made when missing.
    const cli::Result named = convert({"-q", "-o", out() + "/", "-"}, {kTone, ""});
    ASSERT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_TRUE(fs::exists(fs::path(out()) / "stdin_subtune1.mid"));
    // A pair cannot come through one stream.
    const cli::Result half = convert({"-o", "-", "-"}, {(fs::path(in()) / "Pair/X.inf").string(), ""});
    EXPECT_EQ(half.exitStatus, 1);
    EXPECT_TRUE(contains(half.err, "resonote: -: ERROR: Could not determine file format (a tune of two files"))
        << half.err;
    EXPECT_EQ(half.out, "");
    // Several outputs cannot share standard output.
    const cli::Result several = convert({"--all-songs", "-o", "-", (fs::path(in()) / "A/Songs.sid").string()});
    EXPECT_EQ(several.exitStatus, 2);
    EXPECT_EQ(several.out, "");
}

TEST_F(Collection, ASongBeyondANamedTunesSongsIsAUsageError) {
    const cli::Result named = convert({"-s", "9", (fs::path(in()) / "A/Songs.sid").string()});
    EXPECT_EQ(named.exitStatus, 2);
    EXPECT_TRUE(contains(named.err, "there is no song 9; the tune has 3")) << named.err;
    // In a folder, only the tunes that have the song are converted.
    const cli::Result folder = convert({"-s", "3", "-o", out(), in()});
    EXPECT_EQ(folder.exitStatus, 0) << folder.err;
    EXPECT_EQ(filesBelow(out()), std::vector<std::string>{"A/Songs_subtune3.mid"});
}

TEST(InfoJson, EveryRecordNamesItsFileByteForByte) {
    fixtures::ScratchFolder folder;
    // "été.sid" in Latin-1: not UTF-8.
    const std::string latin1 = (folder.path() / "\xE9t\xE9.sid").string();
    folder.write("\xE9t\xE9.sid", readFile(kTone));
    const std::string missing = (folder.path() / "missing.sid").string();
    const cli::Result result = cli::run({"info", "--json", latin1, missing});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(contains(result.out, "\xEF\xBF\xBD"));  // never U+FFFD
    const std::vector<std::string> lines = cli::lines(result.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(contains(lines[0], "\"file\":\"" + folder.path().string() + "/\\udce9t\\udce9.sid\"")) << lines[0];
    const json failed = json::parse(lines[1]);
    EXPECT_EQ(failed["file"], missing);
    EXPECT_EQ(failed["ok"], false);
}

TEST(OptionsCommand, ListsEveryKeyWithItsRangeFromTheKeyTable) {
    const cli::Result text = cli::run({"options"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    const cli::Result data = cli::run({"options", "--json"});
    ASSERT_EQ(data.exitStatus, 0) << data.err;
    const std::vector<std::string> lines = cli::lines(data.out);
    const auto optionKeys = resonote::settings_keys::optionKeys();
    const auto settingKeys = resonote::settings_keys::settingKeys();
    ASSERT_EQ(lines.size(), optionKeys.size() + settingKeys.size());
    for (std::size_t i = 0; i < optionKeys.size(); ++i) {
        const json key = json::parse(lines[i]);
        EXPECT_EQ(key["section"], "Options");
        EXPECT_EQ(key["key"], std::string(optionKeys[i].name));
        EXPECT_TRUE(contains(text.out, std::string(optionKeys[i].name))) << optionKeys[i].name;
    }
    const json ppq = json::parse(lines[10]);
    EXPECT_EQ(ppq["key"], "PPQ");
    EXPECT_EQ(ppq["type"], "integer");
    EXPECT_EQ(ppq["default"], "384");
    EXPECT_EQ(ppq["minimum"], 1);
    EXPECT_EQ(ppq["maximum"], 32767);
    EXPECT_EQ(ppq["range"], "1 to 32767");
    EXPECT_TRUE(contains(text.out, "integer 384 (1 to 32767)"));
    EXPECT_TRUE(contains(cli::run({"convert", "--help"}).out, "resonote options"));
}

TEST(RealCollection, Hvsc69MirrorsItsTree) {
    const fs::path hvsc = fs::path(kSharedTunes) / "hvsc69";
    if (!fs::is_directory(hvsc)) GTEST_SKIP() << "no shared tunes at " << kSharedTunes;
    fixtures::ScratchFolder folder;
    const cli::Result result = convert({"--all-songs", "-o", (folder.path() / "out").string(), hvsc.string()});
    EXPECT_TRUE(fs::exists(folder.path() / "out/MUSICIANS/H/Hubbard_Rob/Commando_subtune1.mid"));
    // Every file listed is there, below the same folders as its tune.
    const std::vector<std::string> listed = cli::lines(result.out);
    EXPECT_GT(listed.size(), 1000u);
    for (const std::string& file : listed) {
        const fs::path relative = fs::path(file).lexically_relative(folder.path() / "out");
        EXPECT_TRUE(fs::is_directory(hvsc / relative.parent_path())) << file;
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    const std::string summary = summaryOf(result.err);
    EXPECT_TRUE(std::regex_match(summary, std::regex("[0-9]+ files written, 0 skipped, [0-9]+ failed"))) << summary;
}

}  // namespace
