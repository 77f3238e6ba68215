// WriterOptions: the options the writers read, in one plain record.
//
// Every writer takes its own copy when it is constructed. The conversion's
// whole record (core/conversion_settings.h) extends this one with what only
// the run itself needs, so a ConversionSettings can be handed to a writer as
// it is. The member initialisers are the built-in defaults.
#pragma once

#include <array>

#include "sid/sid_voices.h"

namespace resonote {

struct WriterOptions {
    bool checkEnvelope = true;      // run the envelope generators in the replay
    bool detectTempo = true;        // the MIDI writer finds the tempo itself
    float tempo = 125.0f;           // beats per minute of the MIDI file
    int timebase = 384;             // ticks per quarter note
    float speedScale = 1.0f;        // factor on the MIDI time base
    int pitchBendSensitivity = 96;  // pitch-wheel range in semitones
    int pitchToNote = 0;            // 0 never, -1 unlimited, n > 0 at most n per note
    int pitchToNoteThreshold = 1;   // smallest pitch change (semitones) that may retrigger
    // Held pitch (MIDI only): a new note where the pitch moves by the
    // threshold and then keeps its note this many frames; 0 off.
    int pitchToNoteHold = 0;
    // Voices 1..3 of the first SID (index 0..2) left out of the MIDI file;
    // the voices of a second and third SID are never muted.
    std::array<bool, kVoiceCount> muteVoice{};
    int pitchToWheel = -1;           // 0 none, -1 unlimited, n > 0 at most n per note
    int extraEvents = 0;             // stored value as is; non-zero adds controller events
    int noiseMode = 1;               // 0..3, see NoteTracker / MidiWriter
    int hundredths = 1;              // text dump: 1 = m:s.hundredth, 0 = m:s.frame
    bool englishNotes = false;       // text dump: English note names (B, Bb)
    bool noFrequencyColumn = false;  // text dump: no frequency column
    bool alwaysNotes = false;        // text dump: name every held note that moves
    bool generalMidi = false;        // MIDI: General MIDI file (tracks, instruments, drums)
    int quantize = 0;                // MIDI, General MIDI only: grid steps per quarter note, 0 off
    // Not an option but the tune's: the SIDs it plays (1..3), three voices
    // each. The run sets it from the tune.
    int sidCount = 1;

    bool operator==(const WriterOptions&) const = default;
};

}  // namespace resonote
