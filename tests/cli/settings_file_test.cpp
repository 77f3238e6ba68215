// `resonote convert` with a settings file holding values that are not
// allowed: each is named with the file and the key, and its default is used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/cli_runner.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

const std::string kFixture = std::string(RESONOTE_TEST_DATA_DIR) + "/test_tone.sid";
constexpr std::size_t kHeaderLines = 17;
constexpr std::size_t kFramesPerSecond = 50;  // the fixture is a PAL VBI tune

TEST(SettingsFile, ABadValueIsNamedWithTheFileAndKeyAndItsDefaultIsUsed) {
    fixtures::ScratchFolder folder;
    const std::filesystem::path config = folder.path() / "config";
    const std::string ini =
        folder.write("config/MELODEX/Resonotew.ini", "[Options]\nSeconds=abc\nPPQ=0x10\nBPM=\nSMPTE_Time=1\n");
    const cli::Result result = cli::run({"convert", "-q", "-t", "-o", folder.path().string(), kFixture},
                                        {"XDG_CONFIG_HOME=" + config.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "resonote: " + ini + ": Seconds=abc is not a number; using 180\n" + "resonote: " + ini +
                              ": BPM= is not a number; using 125.0\n" + "resonote: " + ini +
                              ": PPQ=0x10 is not a number; using 384\n");
    // Not an empty conversion of 0 seconds: the default 180, and the good
    // value of the file is still taken.
    const fixtures::Bytes bytes = fixtures::readFile((folder.path() / "test_tone_subtune1.txt").string());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(cli::lines(text).size(), kHeaderLines + 180 * kFramesPerSecond);
    EXPECT_NE(text.find("Time format: minute:second.frame\n"), std::string::npos);
}

TEST(SettingsFile, ABadStoredSecondsIsNotBlamedOnTheOption) {
    fixtures::ScratchFolder folder;
    const std::filesystem::path config = folder.path() / "config";
    const std::string ini = folder.write("config/MELODEX/Resonotew.ini", "[Options]\nSeconds=-5\n");
    const cli::Result result =
        cli::run({"convert", "-q", "-t", "--seconds", "1", "-o", folder.path().string(), kFixture},
                 {"XDG_CONFIG_HOME=" + config.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "resonote: " + ini + ": Seconds=-5 is outside 0 to 86400; using 180\n");
}

}  // namespace
