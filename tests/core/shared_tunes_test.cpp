// Every PSID v1/v2 tune of the shared collection converts into a text dump
// without a crash, a hang or an error of the run (short running time); every
// tune for two or three SIDs converts with all its voices, and its extra
// voices play notes. The collection is third-party data beside the checkout;
// without it the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/converter.h"
#include "test_files.h"
#include "tune/tune.h"
#include "writers/midi_writer.h"

using namespace resonote;

namespace {

// Decides by content, not by extension. The version is a big-endian 16-bit number after the four
// magic letters, so the bytes 0 and 2 mean version 2. A file shorter than six bytes is refused.
bool isPsidV1OrV2(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char header[6] = {};
    if (!in.read(header, sizeof header)) return false;
    return std::string(header, 4) == "PSID" && header[4] == 0 && (header[5] == 1 || header[5] == 2);
}

// The note starts (">" at a voice column's start) per voice of a text dump.
std::vector<int> noteStarts(const std::string& text, int voices) {
    std::vector<int> starts(static_cast<std::size_t>(voices), 0);
    std::size_t line = 0;
    // Walks the text line by line; an end without a newline is not counted as a line.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++line) {
        // The first 17 lines are the heading; the frame lines follow.
        if (line < 17) continue;
        for (int v = 0; v < voices; ++v) {
            // Voice columns are 28 characters wide and start at column 10, so voices 0, 1 and 3
            // are looked up at columns 10, 38 and 94. The check against the line's end keeps a
            // short line from being read into the next one.
            const std::size_t at = start + 10 + 28 * static_cast<std::size_t>(v);
            if (at < end && text[at] == '>') ++starts[static_cast<std::size_t>(v)];
        }
    }
    return starts;
}

}  // namespace

TEST(SharedTunes, MultiSidTunesConvertWithEveryVoice) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared tunes at " << root;
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".sid") continue;
        Tune tune;
        // The number of SIDs is known only after loading, so each .sid file is opened here once;
        // files that do not load are left out.
        if (tune.open(entry.path().string()) && tune.info().sidCount > 1) tunes.push_back(entry.path());
    }
    std::sort(tunes.begin(), tunes.end());
    ASSERT_GE(tunes.size(), 9u);

    const auto output = testFolder() / "dump";
    for (const auto& path : tunes) {
        SCOPED_TRACE(path.string());
        Tune tune;
        ASSERT_TRUE(tune.open(path.string()));
        // Each SID has three voices, so two SIDs give 6 and three give 9.
        const int voices = 3 * tune.info().sidCount;
        ConversionSettings settings;
        settings.outputKind = ConversionSettings::kTextOutput;
        settings.seconds = 60;
        BackEnd::Converter text;
        text.configure(settings);
        text.initSong(tune, 0);
        text.run(output.string(), true);
        const std::string dump = readFile(output);
        // The newline requires the last voice's heading to end its line, and the next check rules
        // out a further column.
        EXPECT_NE(dump.find("Voice " + std::to_string(voices) + "\n"), std::string::npos);
        EXPECT_EQ(dump.find("Voice " + std::to_string(voices + 1)), std::string::npos);
        const std::vector<int> starts = noteStarts(dump, voices);
        // Skips the first SID's three voices. The rest is never empty, as these tunes have at
        // least two SIDs. One note on any extra voice is enough.
        EXPECT_GT(*std::max_element(starts.begin() + 3, starts.end()), 0) << "no note on voices 4-" << voices;

        // With the first SID's voices muted, what the MIDI file plays comes
        // from the extra voices.
        settings.outputKind = ConversionSettings::kMidiOutput;
        settings.muteVoice = {true, true, true};
        BackEnd::Converter midi;
        midi.configure(settings);
        midi.initSong(tune, 0);
        midi.run(output.string(), true);
        // The writer is taken from the converter, so midi must stay alive while its events are
        // read.
        const auto* writer = dynamic_cast<const MidiWriter*>(midi.writer());
        ASSERT_NE(writer, nullptr);
        const auto notes = std::count_if(writer->events().begin(), writer->events().end(), [](const MidiEvent& e) {
            // Masking the low four bits accepts a note-on for any channel, such as 0x93. A note-on
            // with velocity 0 means note-off in MIDI and is not counted.
            return (e.status() & 0xF0) == 0x90 && e.bytes[2] != 0;
        });
        EXPECT_GT(notes, 0);
        std::cout << path.filename().string() << ": " << voices << " voices, note starts";
        for (const int n : starts) std::cout << ' ' << n;
        std::cout << "; " << notes << " MIDI notes from voices 4-" << voices << "\n";
    }
}

TEST(SharedTunes, EveryPsidConvertsToATextDump) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared tunes at " << root;
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && isPsidV1OrV2(entry.path())) tunes.push_back(entry.path());
    std::sort(tunes.begin(), tunes.end());
    ASSERT_FALSE(tunes.empty());

    const auto output = testFolder() / "dump.txt";
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = 2;
    int converted = 0;
    for (const auto& path : tunes) {
        SCOPED_TRACE(path.string());
        Tune tune;
        if (!tune.open(path.string())) {
            // Records the failure without ending the test, so the remaining tunes are still tried.
            ADD_FAILURE() << "does not load: " << tune.statusText();
            continue;
        }
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        converter.run(output.string(), true);
        const std::string text = readFile(output);
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        // The dump has one line per frame after its 17 heading lines, so 100 frames must give 117
        // lines. A lost or doubled frame line shows up here.
        EXPECT_EQ(lines, 17 + converter.frameCount());
        EXPECT_GE(converter.frameCount(), 2u);
        ++converted;
    }
    // Puts the count into the test report as well as on the console.
    RecordProperty("converted", converted);
    std::cout << "converted " << converted << " of " << tunes.size() << " PSID v1/v2 tunes\n";
}
