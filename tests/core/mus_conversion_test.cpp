// Every Sidplayer file of the shared tunes converts to MIDI and to text.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/converter.h"
#include "test_files.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;

TEST(MusConversion, RealFilesConvertToMidiAndText) {
    const fs::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!fs::exists(root)) {
        GTEST_SKIP() << "shared tunes not found at " << root;
    }
    const fs::path folder = testFolder();
    int converted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".mus") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        // One open tune serves both conversions, MIDI first and then text, so the second round
        // also shows that initSong can start again on a tune already converted.
        Tune tune(entry.path().string());
        ASSERT_TRUE(tune.ok()) << tune.statusText();
        for (const bool text : {false, true}) {
            ConversionSettings settings;
            settings.outputKind = text ? ConversionSettings::kTextOutput : ConversionSettings::kMidiOutput;
            settings.seconds = 30;
            BackEnd::Converter converter;
            const fs::path output = folder / (entry.path().stem().string() + (text ? ".txt" : ".mid"));
            try {
                converter.configure(settings);
                converter.initSong(tune, 0);
                converter.run(output.string(), true);
            } catch (const BackEnd::Error& error) {
                // FAIL leaves the whole test, so the first file that throws ends the walk; the
                // trace above puts its path in the message.
                FAIL() << "conversion failed: " << error.what();
            }
            ASSERT_TRUE(fs::exists(output));
            const std::string content = readFile(output);
            if (text) {
                // 17 header lines, then one line per jiffy: 30 s at 60 Hz.
                const auto lines = std::count(content.begin(), content.end(), '\n');
                // 30 * 60 gives 1800 jiffy lines; the bound of 1790 lets the output end up to ten
                // short.
                EXPECT_GE(lines, 17 + 1790);
            } else {
                // A MIDI header chunk takes 14 bytes: a 4-byte tag, a 4-byte length and 6 bytes of
                // data.
                ASSERT_GE(content.size(), 14u);
                EXPECT_EQ(content.substr(0, 4), "MThd");
                EXPECT_FALSE(converter.tracker().sounds().empty());
            }
        }
        ++converted;
    }
    // Without this floor a folder holding no .mus files would pass with nothing converted.
    EXPECT_GE(converted, 6);
}

}  // namespace
