// The General MIDI file: format 1, a conductor track and a track per channel.
//
//   track 1   sequence name (the tune's title), text (its author), copyright
//             (its copyright line), text (Resonote's notice), set tempo,
//             time signature 4/4, end of track at the end of the music
//   track 2.. one per MIDI channel that has events, in channel order: its
//             name ("Voice 2 pulse", "Drums"), on a melodic channel the
//             program change and the pitch-bend range (registered parameter
//             0, then the null parameter so later data entries change
//             nothing), the channel's events, end of track
//
// The events are the MIDI writer's, in the order it made them, with their
// absolute ticks. A tune without notes gives the conductor track alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "writers/gm_instruments.h"
#include "writers/midi_event.h"

namespace resonote {

namespace gm {

struct Song {
    std::string_view title;
    std::string_view author;
    std::string_view copyright;
    std::uint16_t ppq = 384;
    std::uint32_t tempoValue = 500000;  // microseconds per quarter note
    int bendRange = 12;                 // semitones
    std::span<const MidiEvent> events;
    std::span<const std::uint64_t> ticks;  // one per event
    std::uint64_t endTick = 0;
    // Events at one tick are written note ends first (after quantizing, a
    // note may end where the next starts although it was made later).
    bool endsFirst = false;
    const std::array<ChannelProfile, 16>* profiles = nullptr;
};

std::vector<std::uint8_t> fileBytes(const Song& song);

}  // namespace gm

}  // namespace resonote
