// Whole MIDI conversions of the example tunes, compared byte for byte with
// the files in tests/data/golden, and of every PSID tune in the shared tune
// folder, each read back by the strict reader and by midicsv.
//
// After an intended change of the output, regenerate the golden files with
//   RESONOTE_REGENERATE_GOLDEN=1 build/bin/writers_tests --gtest_filter='MidiGolden*'
// and review the listing differences before committing them.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "core/conversion_error.h"
#include "core/conversion_settings.h"
#include "core/converter.h"
#include "tune/tune.h"
#include "writers/midi_file_reader.h"
#include "writers/midi_writer.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(RESONOTE_SOURCE_DIR) / "tests" / "data" / "golden";

bool regenerating() {
    const char* value = std::getenv("RESONOTE_REGENERATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("resonote_golden_" + std::to_string(getpid()) + "_" + name);
}

// Converts one song; the message of a BackEnd::Error when the conversion fails.
std::string convert(const fs::path& tunePath, int song, const ConversionSettings& settings, const fs::path& out) {
    Tune tune(tunePath.string());
    if (!tune.ok()) return "tune not loaded";
    try {
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, song);
        converter.run(out.string(), true);
    } catch (const BackEnd::Error& e) {
        return std::string("conversion failed: ") + e.what();
    }
    return "";
}

struct GoldenCase {
    const char* golden;  // file name in tests/data/golden
    const char* tune;    // example tune
    int song;
    int seconds;
    std::function<void(ConversionSettings&)> options;
};

void defaults(ConversionSettings&) {}

const GoldenCase kGoldenCases[] = {
    {"demo.mid", "demo.sid", 0, 20, defaults},
    {"demo_no_envelope_fixed_tempo.mid", "demo.sid", 0, 20,
     [](ConversionSettings& s) {
         s.checkEnvelope = false;
         s.detectTempo = false;
         s.tempo = 140.0f;
         s.timebase = 960;
     }},
    {"demo_pitch_to_note_extra_events.mid", "demo.sid", 0, 20,
     [](ConversionSettings& s) {
         s.pitchToNote = -1;
         s.pitchToNoteThreshold = 1;
         s.extraEvents = 1;
         s.noiseMode = 3;
     }},
    {"demo_muted_scaled.mid", "demo.sid", 0, 12,
     [](ConversionSettings& s) {
         s.muteVoice[0] = true;
         s.speedScale = 2.0f;
         s.pitchToWheel = 4;
         s.pitchBendSensitivity = 2;
     }},
    {"demo_cia.mid", "demo_cia.sid", 0, 10, defaults},
    {"irq.mid", "irq.sid", 0, 10, defaults},
    {"ntsc.mid", "ntsc.sid", 0, 10, defaults},
    {"songs_default.mid", "songs.sid", 0, 10, defaults},
    {"songs_3.mid", "songs.sid", 3, 10, defaults},
    {"stereo.mid", "stereo.sid", 0, 16, defaults},
};

TEST(MidiGolden, ExampleTunesMatchTheirGoldenFiles) {
    int compared = 0;
    for (const auto& c : kGoldenCases) {
        SCOPED_TRACE(c.golden);
        const fs::path tune = fs::path(RESONOTE_EXAMPLES_DIR) / c.tune;
        if (!fs::exists(tune)) {
            ADD_FAILURE() << "example tune missing (the build assembles it): " << tune;
            continue;
        }
        ConversionSettings settings;
        settings.seconds = c.seconds;
        c.options(settings);
        const fs::path out = scratch(c.golden);
        ASSERT_EQ(convert(tune, c.song, settings, out), "");
        EXPECT_EQ(midi_test::checkMidiFile(out), "");
        const auto actual = midi_test::readBytes(out);
        fs::remove(out);

        const fs::path golden = kGoldenDir / c.golden;
        if (regenerating()) {
            // Show what changes, for the review before the commit.
            if (fs::exists(golden) && midi_test::readBytes(golden) != actual)
                std::cout << "[ changed  ] " << c.golden << "\n"
                          << midi_test::describeDifference(actual, midi_test::readBytes(golden));
            fs::create_directories(kGoldenDir);
            std::ofstream(golden, std::ios::binary)
                .write(reinterpret_cast<const char*>(actual.data()), static_cast<std::streamsize>(actual.size()));
            continue;
        }
        ASSERT_TRUE(fs::exists(golden)) << "no golden file " << golden
                                        << " (create it with RESONOTE_REGENERATE_GOLDEN=1)";
        const auto expected = midi_test::readBytes(golden);
        EXPECT_TRUE(actual == expected) << midi_test::describeDifference(actual, expected);
        ++compared;
    }
    if (regenerating()) GTEST_SKIP() << "golden files regenerated in " << kGoldenDir;
    EXPECT_EQ(compared, static_cast<int>(std::size(kGoldenCases)));
}

TEST(MidiGolden, ExampleConversionsStartWithTheChannelSetUp) {
    const fs::path tune = fs::path(RESONOTE_EXAMPLES_DIR) / "demo.sid";
    if (!fs::exists(tune)) GTEST_SKIP() << "example tune missing: " << tune;
    ConversionSettings settings;
    settings.seconds = 5;
    const fs::path out = scratch("setup.mid");
    ASSERT_EQ(convert(tune, 0, settings, out), "");
    midi_test::MidiFile file;
    ASSERT_EQ(midi_test::parse(midi_test::readBytes(out), file), "");
    fs::remove(out);
    const auto events = file.channelEvents();
    ASSERT_GT(events.size(), 62u) << midi_test::listing(file);
    for (std::size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(events[i].tick, 0u);
        EXPECT_NE(events[i].bytes[0] & 0x0F, 9);
    }
    EXPECT_EQ(events[60].bytes[0] & 0xF0, 0xE0);
    EXPECT_EQ(events[61].bytes[0] & 0xF0, 0x90);
    EXPECT_EQ(events[61].tick, 0u);
}

TEST(MidiGolden, ConversionWithEveryVoiceMutedHasOnlyTheFixedEvents) {
    const fs::path tune = fs::path(RESONOTE_EXAMPLES_DIR) / "demo.sid";
    if (!fs::exists(tune)) GTEST_SKIP() << "example tune missing: " << tune;
    ConversionSettings settings;
    settings.seconds = 4;
    settings.muteVoice = {true, true, true};
    const fs::path out = scratch("muted.mid");
    ASSERT_EQ(convert(tune, 0, settings, out), "");
    EXPECT_EQ(midi_test::checkMidiFile(out), "");
    midi_test::MidiFile file;
    ASSERT_EQ(midi_test::parse(midi_test::readBytes(out), file), "");
    fs::remove(out);
    ASSERT_EQ(file.events.size(), 5u) << midi_test::listing(file);
    EXPECT_EQ(midi_test::describe(file.events[2]), "tick 0 (+0): set tempo 600000");
    // No note, so no start mark: the end of track counts from time 0 to the
    // last frame's time stamp, 3.98 s (2547.2 ticks of 1562.5 us).
    EXPECT_EQ(midi_test::describe(file.events[4]), "tick 2547 (+2547): end of track");
}

// Every PSID tune of the shared folder, ten seconds each, with the default
// options: the file must be valid whatever the tune does. Set
// RESONOTE_LIST_REFUSED=1 to see the tunes that were not converted.
TEST(MidiCorpus, EverySharedPsidTuneGivesAValidFile) {
    const fs::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!fs::is_directory(root)) GTEST_SKIP() << "shared tunes not found at " << root;
    std::vector<fs::path> tunes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        char magic[4] = {};
        if (in.read(magic, 4) && std::string(magic, 4) == "PSID") tunes.push_back(entry.path());
    }
    std::sort(tunes.begin(), tunes.end());
    if (tunes.empty()) GTEST_SKIP() << "no PSID tunes in " << root;

    ConversionSettings settings;
    settings.seconds = 10;
    const fs::path out = scratch("corpus.mid");
    int converted = 0;
    std::string refused;
    for (const auto& tune : tunes) {
        const std::string failure = convert(tune, 0, settings, out);
        if (!failure.empty()) {
            refused += "  " + tune.string() + ": " + failure + "\n";
            continue;
        }
        ++converted;
        EXPECT_EQ(midi_test::checkMidiFile(out), "") << tune;
    }
    fs::remove(out);
    // The loaders and the engine refuse some tunes on purpose; the point here
    // is the files of the others.
    EXPECT_GE(converted * 10, static_cast<int>(tunes.size()) * 9) << "refused:\n" << refused;
    if (std::getenv("RESONOTE_LIST_REFUSED")) std::cout << refused;
    std::cout << "[ corpus   ] " << converted << " of " << tunes.size() << " PSID tunes converted\n";
}

}  // namespace
