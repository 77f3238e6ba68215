// Notes of real tunes that the noise and hard-sync rules must get right,
// checked on the MIDI files of whole conversions. The tunes are third-party
// data beside the checkout; without them the test is skipped.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/conversion_settings.h"
#include "core/converter.h"
#include "tune/tune.h"
#include "writers/midi_file_reader.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;

struct NoteOn {
    double seconds;
    int key;
};

// The note-ons of thirty seconds of the tune's default song, at a fixed
// tempo of 125 beats per minute and 384 ticks a beat (1.25 ms a tick).
std::vector<NoteOn> noteOns(const fs::path& tunePath, const std::function<void(ConversionSettings&)>& change = {}) {
    ConversionSettings settings;
    settings.seconds = 30;
    settings.detectTempo = false;
    settings.tempo = 125.0f;
    if (change) change(settings);
    const fs::path out = fs::temp_directory_path() / ("resonote_real_notes_" + std::to_string(getpid()) + ".mid");
    Tune tune(tunePath.string());
    EXPECT_TRUE(tune.ok()) << tune.statusText();
    BackEnd::Converter converter;
    converter.configure(settings);
    converter.initSong(tune, 0);
    converter.run(out.string(), true);
    midi_test::MidiFile file;
    EXPECT_EQ(midi_test::parse(midi_test::readBytes(out), file), "");
    fs::remove(out);
    std::vector<NoteOn> notes;
    for (const auto& e : file.channelEvents())
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
            notes.push_back({static_cast<double>(e.tick) * 0.00125, e.bytes[1]});
    return notes;
}

// The keys of the notes that start within one frame (20 ms) of `seconds`.
std::vector<int> keysAt(const std::vector<NoteOn>& notes, double seconds) {
    std::vector<int> keys;
    for (const NoteOn& n : notes)
        if (n.seconds > seconds - 0.021 && n.seconds < seconds + 0.021) keys.push_back(n.key);
    return keys;
}

fs::path sharedTune(const char* path) { return fs::path(RESONOTE_SHARED_TUNES_DIR) / path; }

}  // namespace

TEST(MidiRealNotes, ABassWithNoiseClicksIsPlayed) {
    // Katakis: a pulse bass with a noise frame every fourth frame and a bass
    // drum whose tone comes before its noise; about 63 tonal note starts in
    // thirty seconds, none of which used to reach the file.
    const fs::path tune = sharedTune("hvsc69/MUSICIANS/H/Huelsbeck_Chris/Katakis.sid");
    if (!fs::exists(tune)) GTEST_SKIP() << "shared tune not found: " << tune;
    EXPECT_GE(noteOns(tune).size(), 60u);
}

TEST(MidiRealNotes, ASnaresNoiseIsNoBassNote) {
    // 2xtest: a noise frame, then the pulse of a C2 bass; the note is the
    // bass (key 36), not the noise's pitch (key 80).
    const fs::path tune = sharedTune("goattracker/2xtest.sid");
    if (!fs::exists(tune)) GTEST_SKIP() << "shared tune not found: " << tune;
    const auto notes = noteOns(tune);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(keysAt(notes, 0.0), std::vector<int>{36});
}

TEST(MidiRealNotes, ASyncedVoiceAtItsOwnPitch) {
    // GhostTrackers at 0.50 s: a pulse B3 (key 59) that turns into a synced,
    // ring-modulated sound with noise frames; the tracker writes B3.
    const fs::path tune = sharedTune("goattracker/ghosttrackers.sid");
    if (!fs::exists(tune)) GTEST_SKIP() << "shared tune not found: " << tune;
    const auto keys = keysAt(noteOns(tune, [](ConversionSettings& s) { s.syncPitch = 1; }), 0.50);
    EXPECT_NE(std::find(keys.begin(), keys.end(), 59), keys.end()) << ::testing::PrintToString(keys);
}

TEST(MidiRealNotes, EverySoundGetsAChannel) {
    // GhostTrackers has eleven sounds; the least used, a pulse B3 (key 59)
    // with a noise frame on voice 1 at 7.08 s, used to be left without a
    // channel, so the note was missing under every setting.
    const fs::path tune = sharedTune("goattracker/ghosttrackers.sid");
    if (!fs::exists(tune)) GTEST_SKIP() << "shared tune not found: " << tune;
    const auto keys = keysAt(noteOns(tune), 7.08);
    EXPECT_NE(std::find(keys.begin(), keys.end(), 59), keys.end()) << ::testing::PrintToString(keys);
}
