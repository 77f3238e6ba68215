// A strict reader of the MIDI writer's files, for the tests.
//
// Independent of the writer's own code: it checks the layout byte by byte
// (header, one track whose length matches the file, a status byte on every
// event, data bytes below 0x80, the end of track last and only there) and
// renders the events as a readable listing for failure messages. midicsv,
// an outside reader, is run on the same files as a second opinion, and mido
// (Python) as a third.
//
// The General MIDI files are format 1: parseAnyFormat() also takes those,
// every track checked as above and the chunks filling the file exactly, and
// tempo and time signature only in the first track.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace midi_test {

struct TrackEvent {
    std::uint64_t tick = 0;  // absolute
    std::uint32_t delta = 0;
    std::vector<std::uint8_t> bytes;  // status first, no delta
};

struct MidiFile {
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;
    std::uint16_t division = 0;
    std::vector<TrackEvent> events;               // format 0: the track; format 1: every track's, by tick
    std::vector<std::vector<TrackEvent>> tracks;  // each track's events

    // The channel messages only (status 0x80..0xEF).
    std::vector<TrackEvent> channelEvents() const;
};

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

// Empty on success, else what is wrong and where. parse() takes format 0
// with one track only.
std::string parse(const std::vector<std::uint8_t>& file, MidiFile& out);
std::string parseAnyFormat(const std::vector<std::uint8_t>& file, MidiFile& out);

// The text of a track's first track-name event, empty when it has none.
std::string trackName(const std::vector<TrackEvent>& track);

// A note with its absolute ticks, from a track's or file's events (note-on
// with velocity 0 counts as note-off; note-offs pair with the oldest open
// note of their channel and key).
struct Note {
    int channel = 0;
    int key = 0;
    int velocity = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
std::vector<Note> notes(const std::vector<TrackEvent>& events);

// "tick 0 (+0): ch1 note on key 60 vel 127" style, one line per event.
std::string describe(const TrackEvent& event);
std::string listing(const MidiFile& file, std::size_t firstEvent = 0, std::size_t maxEvents = 200);

// The first difference of two files as a listing around it (for goldens).
std::string describeDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected);

struct CommandResult {
    int status = -1;     // exit status, -1 when the command could not run or was killed
    std::string output;  // what it wrote to stdout
};

// Runs a shell command and collects its standard output.
CommandResult runCommand(const std::string& command);

// Runs midicsv on the file: empty on success, else its complaint.
std::string midicsvComplaint(const std::filesystem::path& path);

// Reads the file with mido, refusing anything mido would have to clip or
// skip: empty on success, else its complaint.
std::string midoComplaint(const std::filesystem::path& path);

// parse() and midicsv together, for ASSERT_EQ(checkMidiFile(p), "").
std::string checkMidiFile(const std::filesystem::path& path);

// parseAnyFormat(), midicsv and mido together.
std::string checkAnyMidiFile(const std::filesystem::path& path);

}  // namespace midi_test
