// The strict reader used by the MIDI tests must itself find broken files,
// or the checks built on it prove nothing.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "writers/midi_file_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The track length at offsets 18 to 21 counts the eight bytes from offset 22 on: a note-on and an
// end of track, each with delta 0. The damage cases address bytes by offset, so a change of layout
// here must be carried into them.
Bytes minimalFile() {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6,    0,    0,  0,   1,    0x01, 0x80, 'M',
            'T', 'r', 'k', 0,   0, 0, 8, 0x00, 0x90, 60, 127, 0x00, 0xFF, 0x2F, 0x00};
}

TEST(MidiFileReader, AcceptsAMinimalTrack) {
    midi_test::MidiFile file;
    ASSERT_EQ(midi_test::parse(minimalFile(), file), "");
    ASSERT_EQ(file.events.size(), 2u);
    EXPECT_EQ(midi_test::describe(file.events[0]), "tick 0 (+0): ch1 note on key 60 vel 127");
}

TEST(MidiFileReader, FindsTheFaultsAWriterCouldMake) {
    struct Case {
        const char* fault;
        void (*damage)(Bytes&);
        const char* message;
    };
    // The SMPTE case turns the division into 0x80 0x80, which is 32896: its set top bit marks a
    // frame-based division.
    const Case cases[] = {
        {"track length too long", [](Bytes& b) { b[21] = 9; }, "track length 9 but 8 bytes follow"},
        {"data byte with bit 7", [](Bytes& b) { b[25] = 0x80; }, "data byte 80 at offset 25"},
        {"running status", [](Bytes& b) { b[23] = 60; }, "no status byte (running status?) at offset 23"},
        {"no end of track",
         [](Bytes& b) {
             // The empty text event is as long as the end of track it replaces, so the track
             // length stays right and this is the one fault.
             b[28] = 0x01;  // a text event instead
             b[29] = 0x00;
         },
         "no end of track"},
        {"SMPTE division", [](Bytes& b) { b[12] = 0x80; }, "division 32896 is not a PPQ"},
    };
    for (const auto& c : cases) {
        Bytes b = minimalFile();
        c.damage(b);
        midi_test::MidiFile file;
        EXPECT_EQ(midi_test::parse(b, file), c.message) << c.fault;
    }
}

TEST(MidiFileReader, MidicsvReadsAGoodFileAndRefusesAMissingOne) {
    const auto path = std::filesystem::temp_directory_path() / ("resonote_reader_" + std::to_string(getpid()) + ".mid");
    {
        const Bytes b = minimalFile();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // midicsv opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    }
    EXPECT_EQ(midi_test::checkMidiFile(path), "");
    std::filesystem::remove(path);
    EXPECT_NE(midi_test::midicsvComplaint(path), "");
}

}  // namespace
