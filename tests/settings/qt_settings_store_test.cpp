// QtSettingsStore: values in an INI file with the groups [Options] and
// [Settings], read back with defaults, and the conversion record built from it.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/qt_settings_store.h"
#include "support/scratch_folder.h"

using namespace resonote;

namespace {

// The file is named after the running test and removed if an earlier run left it, so every test
// starts without one.
std::filesystem::path iniPath() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto folder = fixtures::processFolder() / "settings";
    std::filesystem::create_directories(folder);
    const auto path = folder / (std::string(info->name()) + ".ini");
    std::filesystem::remove(path);
    return path;
}

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

TEST(QtSettingsStore, MissingFileGivesDefaults) {
    const auto path = iniPath();
    const QtSettingsStore store(qpath(path));
    // The default comes back unchanged because the key is absent; a key with unreadable text
    // behaves differently, as a later test shows.
    EXPECT_EQ(store.readInteger("Options", "Seconds", 180), 180);
    EXPECT_EQ(store.readText("Settings", "Last_Save_Dir", "-"), "-");
    EXPECT_EQ(conversionSettingsFrom(store, 1, 180), conversionSettingsFrom(MemorySettingsStore{}, 1, 180));
    EXPECT_FALSE(std::filesystem::exists(path));  // reading creates nothing
}

TEST(QtSettingsStore, WritesAndReadsBackThroughTheFile) {
    const auto path = iniPath();
    {
        // The block ends the writing store after sync, so that the file is complete when it is
        // read below.
        QtSettingsStore store(qpath(path));
        store.writeInteger("Options", "Seconds", 95);
        store.writeInteger("Options", "P2N_Mode", 2);
        store.writeText("Options", "P2N_Arg", "7");
        store.writeText("Options", "BPM", "140.5");
        store.writeText("Settings", "Last_Save_Dir", "/home/user/midi/");
        store.sync();
    }
    // Reads the file as plain text, which pins the group names and the key form on disk. A round
    // trip through the store alone would not show them.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Options]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Seconds=95"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("[Settings]"), std::string::npos) << text.str();

    const QtSettingsStore store(qpath(path));
    EXPECT_EQ(store.readInteger("Options", "Seconds", 180), 95);
    EXPECT_EQ(store.readText("Settings", "Last_Save_Dir", "-"), "/home/user/midi/");
    const ConversionSettings settings = conversionSettingsFrom(store, 0, 95);
    // With P2N_Mode 2 the record takes the 7 from P2N_Arg, not the mode number.
    EXPECT_EQ(settings.pitchToNote, 7);
    // 140.5 has an exact float value, so comparing for equality works.
    EXPECT_EQ(settings.tempo, 140.5f);
}

TEST(QtSettingsStore, HandEditedValuesReadLikeStoredNumbers) {
    const auto path = iniPath();
    {
        std::ofstream out(path);
        out << "[Options]\nCheck_Envelope=2\nSeconds=abc\nNoise_Mode=3\n";
    }
    const QtSettingsStore store(qpath(path));
    // Text that is not a number reads as 0. The default 180 is only for a key that is absent.
    EXPECT_EQ(store.readInteger("Options", "Seconds", 180), 0);
    const ConversionSettings settings = conversionSettingsFrom(store, 1, 10);
    // A 2 does not switch the envelope check on, although it is not zero, while Noise_Mode keeps
    // its 3 as a number.
    EXPECT_FALSE(settings.checkEnvelope);
    EXPECT_EQ(settings.noiseMode, 3);
}

TEST(QtSettingsStore, UserStoreLivesUnderMelodex) {
    const QtSettingsStore store;
    // Only the end of the path is compared, since the folders before it depend on the user and the
    // system.
    EXPECT_TRUE(store.fileName().endsWith(QStringLiteral("MELODEX/Resonotew.ini"))) << store.fileName().toStdString();
}
