// `resonote convert` with song lengths: each song runs for its database
// length plus one second; a song the database lacks runs for --seconds.
// The text dump shows the running time as its number of frame lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/cli_runner.h"
#include "songlength/md5.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

// The tune that the tests here convert. Only its first subtune is expected in the output, which is
// why dump() can name a single fixed file.
const std::string kFixture = std::string(RESONOTE_TEST_DATA_DIR) + "/test_tone.sid";
// Lines that the text dump prints before its first frame. If that header gains or loses a line,
// the frame counts expected below are off by as much.
constexpr std::size_t kHeaderLines = 17;
constexpr std::size_t kFramesPerSecond = 50;  // the fixture is a PAL VBI tune

// Counts the lines of the whole dump and takes the header off: 217 lines give 200 frames, or four
// seconds. A dump shorter than the header gives 0, because the unsigned subtraction would
// otherwise wrap to a huge number.
std::size_t frameLines(const std::filesystem::path& dump) {
    const fixtures::Bytes bytes = fixtures::readFile(dump.string());
    const std::size_t lines = cli::lines(std::string(bytes.begin(), bytes.end())).size();
    return lines >= kHeaderLines ? lines - kHeaderLines : 0;
}

class ConvertSonglengths : public testing::Test {
protected:
    // Writes a one-entry database keyed by the MD5 of the whole fixture file, so the lookup is
    // sure to find the tune, and returns its path for --songlengths or the ini file.
    std::string database(const std::string& times) {
        return folder_.write("Songlengths.md5",
                             std::string("[Database]\n") + md5Hex(fixtures::readFile(kFixture)) + "=" + times + "\n");
    }
    std::filesystem::path dump() const { return folder_.path() / "test_tone_subtune1.txt"; }
    std::string out() const { return folder_.path().string(); }

    fixtures::ScratchFolder folder_;
};

// 3 seconds from the database plus one make 4, so 200 frame lines. Had --seconds 9 won, there
// would be 450.
TEST_F(ConvertSonglengths, SongRunsForItsLengthPlusOneSecond) {
    const cli::Result result = cli::run({"convert", "--no-settings", "-q", "-t", "--seconds", "9", "--songlengths",
                                         database("0:03"), "-o", out(), kFixture});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(frameLines(dump()), 4 * kFramesPerSecond);
}

// The key has the form of an MD5 but is not the fixture's, so the database loads and the lookup
// misses. The extra second belongs to database lengths only: --seconds 2 gives exactly 100 lines.
TEST_F(ConvertSonglengths, UnknownSongRunsForSecondsWithAWarning) {
    const std::string db = folder_.write("other.txt", std::string(32, 'a') + "=0:03\n");
    const cli::Result result = cli::run(
        {"convert", "--no-settings", "-q", "-t", "--seconds", "2", "--songlengths", db, "-o", out(), kFixture});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("No database entry for this sidtune!"), std::string::npos) << result.err;
    EXPECT_EQ(frameLines(dump()), 2 * kFramesPerSecond);
}

// The missing dump shows that the database is opened before any output is written.
TEST_F(ConvertSonglengths, UnusableDatabaseFailsBeforeConverting) {
    const cli::Result result = cli::run({"convert", "--no-settings", "-q", "-t", "--songlengths",
                                         (folder_.path() / "missing.txt").string(), "-o", out(), kFixture});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("Failed to open missing.txt: No such file or directory"), std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dump()));
}

// Without the option, the stored database is used when its use is on.
TEST_F(ConvertSonglengths, StoredDatabaseIsUsedWhenSwitchedOn) {
    const std::string db = database("0:01");
    const std::filesystem::path config = folder_.path() / "config";
    // With "1" the stored length counts: 1 + 1 seconds, 100 lines. With "0" the stored Seconds=3
    // counts as it is: 150 lines.
    for (const auto& [use, frames] : {std::pair{"1", 2 * kFramesPerSecond}, std::pair{"0", 3 * kFramesPerSecond}}) {
        SCOPED_TRACE(use);
        // Without this, a run that wrote nothing could be measured by the dump of the pass before.
        std::filesystem::remove(dump());
        folder_.write("config/MELODEX/Resonotew.ini", std::string("[Options]\nUse_Songlength_Database=") + use +
                                                          "\nSeconds=3\n\n[Settings]\nSonglength_Database=" + db +
                                                          "\n");
        const cli::Result result =
            cli::run({"convert", "-q", "-t", "-o", out(), kFixture}, {"XDG_CONFIG_HOME=" + config.string()});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(frameLines(dump()), frames);
    }
    // --no-settings ignores the store and its database.
    std::filesystem::remove(dump());
    // The ini file of the last pass still says Seconds=3, which would give 150 lines; the 50
    // expected here come from --seconds 1.
    const cli::Result result =
        cli::run({"convert", "--no-settings", "-q", "-t", "--seconds", "1", "-o", out(), kFixture},
                 {"XDG_CONFIG_HOME=" + config.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(frameLines(dump()), 1 * kFramesPerSecond);
}

}  // namespace
