// The command line's IniSettingsStore against the desktop program's
// QtSettingsStore: both read the same files the same way, key by key, for
// files that QSettings writes and for hand-edited ones, and they find the
// same per-user file.
#include <gtest/gtest.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ini_settings_store.h"
#include "settings/qt_settings_store.h"
#include "support/scratch_folder.h"

using namespace resonote;

namespace {

// Gives each test its own path, named after the running test. The folder is created but a file
// left there is removed, so a test that writes nothing works on a missing file.
std::filesystem::path iniPath(const std::string& suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto folder = fixtures::processFolder() / "ini_settings";
    std::filesystem::create_directories(folder);
    const auto path = folder / (std::string(info->name()) + suffix + ".ini");
    std::filesystem::remove(path);
    return path;
}

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

struct Key {
    std::string section, name;
};

// Every key of the table, and the given extra ones.
std::vector<Key> keysToCompare(const std::vector<Key>& extra) {
    std::vector<Key> keys = extra;
    for (const SettingKey& key : settings_keys::optionKeys())
        keys.push_back({std::string(key.section), std::string(key.name)});
    for (const SettingKey& key : settings_keys::settingKeys())
        keys.push_back({std::string(key.section), std::string(key.name)});
    return keys;
}

// Opens both stores on the same path, so the file has to be finished before the call. The defaults
// "<absent>" and -12345 do not occur as values in these tests, so a key that only one store finds
// shows up as a difference. The conversion record and the reported location are compared as well.
void expectSameReads(const std::filesystem::path& path, const std::vector<Key>& extra) {
    const QtSettingsStore qt(qpath(path));
    const IniSettingsStore ini(path.string());
    for (const Key& key : keysToCompare(extra)) {
        SCOPED_TRACE(key.section + "/" + key.name);
        EXPECT_EQ(ini.readText(key.section, key.name, "<absent>"), qt.readText(key.section, key.name, "<absent>"));
        EXPECT_EQ(ini.readInteger(key.section, key.name, -12345), qt.readInteger(key.section, key.name, -12345));
    }
    EXPECT_EQ(conversionSettingsFrom(ini, 1, 180), conversionSettingsFrom(qt, 1, 180));
    EXPECT_EQ(ini.location(), qt.location());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the bytes as given, which the line ending in "\r\n" in the hand-edited
    // file depends on.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

TEST(IniSettingsStore, ReadsWhatTheDesktopStoreWrites) {
    const auto path = iniPath();
    // Texts that QSettings has to quote or escape, and integers.
    const std::vector<std::string> texts = {
        "125.0",      "",           " lead",    "trail ",      "/home/user/My Tunes/Songlengths.md5",
        "a,b",        "semi;colon", "quote\"d", "back\\slash", "C:\\Music\\HVSC",
        "@at",        "@@two",      "=equals",  "#hash",       "tab\tin",
        "line\nfeed", "café",       "日本",     "a = b",       "[section]",
        "%41",        "\"",         "1.5e3",
    };
    std::vector<Key> extra;
    {
        // The writer lives only in this block. It is synced and gone before the path is opened
        // again, so the readers get their values from the file and not from a store that still
        // holds them.
        QtSettingsStore qt(qpath(path));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The keys are numbered, Text_0 for "125.0", Text_1 for the empty text and so on, so
            // that the odd characters are in the values alone.
            const std::string name = "Text_" + std::to_string(i);
            qt.writeText("Options", name, texts[i]);
            extra.push_back({"Options", name});
        }
        qt.writeInteger("Options", "Seconds", 300);
        qt.writeInteger("Options", "P2N_Mode", 2);
        qt.writeText("Options", "P2N_Arg", "6");
        qt.writeInteger("Options", "Mute_Voice2", -7);
        qt.writeText("Settings", "Songlength_Database", "/data/HVSC, new/Songlengths.md5");
        qt.sync();
    }
    expectSameReads(path, extra);
    // Agreement of the two stores would not show a text that both read wrongly, so each one is
    // also compared with what was written.
    const IniSettingsStore ini(path.string());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(ini.readText("Options", "Text_" + std::to_string(i), "<absent>"), texts[i]) << i;
}

TEST(IniSettingsStore, ReadsHandEditedFilesAsTheDesktopStoreDoes) {
    const auto path = iniPath();
    // Each line is a form that a person might type: spaces around values, comments after them,
    // quotes, escapes, a continued line, repeated keys and sections, and lines without a key or an
    // equals sign. "[options]" and "[Opt ions]" repeat Seconds to show that they are sections
    // apart from "[Options]".
    writeFile(path,
              "; a comment\n"
              "# another\n"
              "[Options]\n"
              "Seconds = 240 \n"
              "BPM=  140.5  \n"
              "PPQ=96 ; ticks\n"
              "Check_Envelope=2\n"
              "Noise_Mode=abc\n"
              "Detect_BPM=\n"
              "Speed_Scale=\"1.25\"\n"
              "Pitchbend_Sensitivity= \"12\" \n"
              "P2N_Mode=1,2\n"
              "P2N_Threshold=@Invalid()\n"
              "Extra_Events=\\x31\n"
              "Quoted=\"a\";\"b\"\n"
              "Spaces=a  b  \n"
              "Escapes=\"esc\\\"q\\\\b\\tT\"\n"
              "Octal=\\1019\n"
              "Unknown=\\q\\u0041\n"
              "Continued=one\\\n"
              "two\n"
              "lower_case=5\n"
              "Hash=x#y\n"
              "Crlf=1\r\n"
              "Twice=first\n"
              "[Settings]\n"
              "Songlength_Database=/tunes/Songlengths.txt\n"
              "[options]\n"
              "Seconds=1\n"
              "  [Options]x  \n"
              "Twice=second\n"
              "noequals\n"
              "=5\n"
              "[Opt ions]\n"
              "Seconds=2\n");
    // These names are not in the key tables and have to be listed to be compared. "Lower_Case" is
    // asked for beside the "lower_case" of the file to compare how the stores treat case, and the
    // empty name belongs to the line "=5".
    expectSameReads(path, {{"Options", "Quoted"},
                           {"Options", "Spaces"},
                           {"Options", "Escapes"},
                           {"Options", "Octal"},
                           {"Options", "Unknown"},
                           {"Options", "Continued"},
                           {"Options", "lower_case"},
                           {"Options", "Lower_Case"},
                           {"Options", "Hash"},
                           {"Options", "Crlf"},
                           {"Options", "Twice"},
                           {"options", "Seconds"},
                           {"Opt ions", "Seconds"},
                           {"Options", ""}});
    const IniSettingsStore ini(path.string());
    // The trailing space in "240 " does not spoil the number, and the Seconds=1 under "[options]"
    // does not replace it.
    EXPECT_EQ(ini.readInteger("Options", "Seconds", 0), 240);
    // A backslash at the end of a line joins the next one to it without a space.
    EXPECT_EQ(ini.readText("Options", "Continued", ""), "onetwo");
    // The section is opened a second time by "  [Options]x  ", and the later of two equal keys
    // wins.
    EXPECT_EQ(ini.readText("Options", "Twice", ""), "second");
    // An unquoted comma makes the value a list. The key is present, so the result is an empty text
    // and not the default "-".
    EXPECT_EQ(ini.readText("Options", "P2N_Mode", "-"), "");
    // "@Invalid()" stands for no value, so here the default does come back.
    EXPECT_EQ(ini.readText("Options", "P2N_Threshold", "-"), "-");
}

TEST(IniSettingsStore, AnUnclosedQuoteRunsToTheEndOfTheFileInBoth) {
    const auto path = iniPath();
    // The quote before 130 is never closed and takes in the lines after it, the Seconds key and
    // the "[Settings]" heading included. The test fixes no values, only that both stores read the
    // same.
    writeFile(path, "[Options]\nBPM=\"130\nSeconds=20\n[Settings]\nSonglength_Database=x\n");
    expectSameReads(path, {});
}

TEST(IniSettingsStore, MissingFileGivesDefaultsInBoth) {
    const auto path = iniPath();
    expectSameReads(path, {});
    const IniSettingsStore ini(path.string());
    // An empty MemorySettingsStore holds no keys, so an equal record means that every setting fell
    // back to its default. Both calls have to pass the same 1 and 180.
    EXPECT_EQ(conversionSettingsFrom(ini, 1, 180), conversionSettingsFrom(MemorySettingsStore{}, 1, 180));
}

TEST(IniSettingsStore, FindsTheDesktopProgramsUserFile) {
    // Built without a path, the store uses the per-user file. Only its location is read here, so
    // the user's own settings stay as they are.
    const QtSettingsStore qt;
    EXPECT_EQ(IniSettingsStore::userStorePath(), qt.location());
}

TEST(IniSettingsStore, WritesStayInMemory) {
    const auto path = iniPath();
    writeFile(path, "[Options]\nSeconds=20\n");
    IniSettingsStore ini(path.string());
    ini.writeInteger("Options", "Seconds", 30);
    ini.writeText("Options", "BPM", "99");
    EXPECT_EQ(ini.readInteger("Options", "Seconds", 0), 30);
    EXPECT_EQ(ini.readText("Options", "BPM", ""), "99");
    // A second store on the same path still reads 20 from the file, while the first one already
    // answers 30.
    EXPECT_EQ(IniSettingsStore(path.string()).readInteger("Options", "Seconds", 0), 20);
}
