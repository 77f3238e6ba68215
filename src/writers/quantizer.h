// Quantizer: note starts and ends snapped to a grid of the beat.
//
// A SID player starts notes on its own frame clock, which lies a few
// milliseconds off any beat grid: a score program then writes a sixteenth as
// a dotted thirty-second and a rest. The quantizer moves every note start
// and end of a track's events to the nearest step of `steps` per quarter
// note (4 = sixteenths), working on the events' absolute ticks:
//
// - a note lasts at least one step;
// - a note that followed the previous note of its channel without overlap
//   still does: it starts at least one step after that note's start (a run
//   of notes faster than the grid moves on step by step instead of piling
//   up), and the previous note ends where it starts;
// - notes that sounded together on one channel (voices sharing a channel,
//   drums) keep sounding together;
// - pitch-wheel and controller events stay inside the note they belong to,
//   and the ones between two notes stay between them.
//
// Only the ticks change; the caller writes the events in tick order, note
// ends before other events at the same tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "writers/midi_event.h"

namespace resonote {

struct NoteSpan {
    std::size_t on = 0;   // index of the note-on event
    std::size_t off = 0;  // index of its note-off event
};

// ticks: one per event, the events' absolute ticks (changed in place);
// ppq: ticks per quarter note; steps: grid steps per quarter note (1..ppq).
void quantizeNotes(std::span<const MidiEvent> events, std::span<const NoteSpan> notes,
                   std::vector<std::uint64_t>& ticks, int ppq, int steps);

// The tick of grid step k, and the step nearest to a tick.
std::uint64_t gridTick(std::uint64_t step, int ppq, int steps);
std::uint64_t nearestStep(std::uint64_t tick, int ppq, int steps);

}  // namespace resonote
