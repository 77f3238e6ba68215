// The Standard MIDI File layout of the MIDI writer: format 0, one track.
// (The General MIDI layout, format 1 with a track per channel, is built from
// the same pieces: see gm_file.h.)
//
//   offset  0  "MThd", length 6, format 0, one track, division = PPQ
//   offset 14  "MTrk" and the track length: left open when the file is
//              opened and filled in by finishTrack() once the length is known
//   offset 22  track name, the copyright text, set tempo, time signature,
//              then the buffered events, each with its delta ticks, the last
//              one the end of track
//
// The pieces are built into byte vectors (so tests can check them without a
// file); the MIDI writer finishes the whole file in memory and writes it in
// one piece, so its output need not be seekable (standard output).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "writers/midi_event.h"
#include "writers/tick_converter.h"

namespace resonote {

namespace smf {

inline constexpr std::uint8_t kMetaText = 0x01;
inline constexpr std::uint8_t kMetaCopyright = 0x02;
inline constexpr std::uint8_t kMetaTrackName = 0x03;
inline constexpr std::size_t kHeaderChunkSize = 14;
inline constexpr std::size_t kTrackDataOffset = 22;  // first byte after the track length field

inline constexpr std::string_view kNotice =
    "Generated with Resonote. Please do NOT publish this without making it sound like music first.";

// Header chunk with the division as 16 bits (PPQ 32768 and above would set
// the SMPTE bit), followed by the 8 bytes of the unfinished track header.
std::vector<std::uint8_t> headerChunk(std::uint16_t division);

// "MThd", length 6, format, track count, division.
void appendHeader(std::vector<std::uint8_t>& out, std::uint16_t format, std::uint16_t tracks, std::uint16_t division);

// "MTrk", the body's length and the body.
void appendTrack(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> body);

// Meta event at delta 0 carrying a text: FF type length bytes.
void appendTextEvent(std::vector<std::uint8_t>& out, std::uint8_t type, std::string_view text);

// Set tempo (24 bits) and time signature 4/4, 24 clocks per click, 8
// thirty-second notes per quarter, both at delta 0: 15 bytes.
void appendTempoAndTimeSignature(std::vector<std::uint8_t>& out, std::uint32_t tempoValue);

// Every event with its delta ticks after converter.reset(). A delta beyond
// the four-byte limit of the format is carried by empty text events of the
// largest delta, so the events keep their real times.
void appendEvents(std::vector<std::uint8_t>& out, std::span<const MidiEvent> events, TickConverter& converter);

// A delta time; one beyond the four-byte limit is carried as above.
void appendDelta(std::vector<std::uint8_t>& out, std::uint64_t ticks);

// The absolute tick of every event after converter.reset(), with the same
// rounding as appendEvents.
std::vector<std::uint64_t> absoluteTicks(std::span<const MidiEvent> events, TickConverter& converter);

// Fills in "MTrk" and the track length from the stream's current position
// and leaves the position at the end.
void finishTrack(std::ostream& out);
// The same for a whole file in memory: the track runs to its end.
void finishTrack(std::vector<std::uint8_t>& file);

}  // namespace smf

}  // namespace resonote
