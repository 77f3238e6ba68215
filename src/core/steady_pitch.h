// markSteadyPitches: for how long each voice keeps its pitch, looking ahead.
//
// Tied and legato notes change pitch without a new gate; vibrato, slides and
// fast arpeggios change it too, but never settle. The held-pitch mode of the
// MIDI writer starts a new note only where a moved pitch then stays. The
// replay cannot see ahead, so before it this pass writes into every frame,
// per voice, the number of frames from that one on during which the voice
// keeps its gate set and its heard pitch nearest to the same note (0 when the
// gate is clear or there is no pitch). The counts stop at 65535.
#pragma once

#include <span>

#include "core/captured_frame.h"
#include "writers/note_table.h"

namespace resonote {

void markSteadyPitches(std::span<CapturedFrame> frames, bool ownPitchUnderSync, const NoteTable& notes);

}  // namespace resonote
