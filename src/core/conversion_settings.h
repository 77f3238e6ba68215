// ConversionSettings: every option of one conversion, in one plain record.
//
// The conversion command builds it from the stored options (see
// settings_store.h for the keys and the derivation), the converter keeps a
// copy when it is configured and every writer takes its own copy when it is
// constructed. Nothing changes a record once a conversion has started.
//
// The member initialisers are the built-in defaults, i.e. the record that a
// fresh user profile produces (apart from the output kind and the seconds,
// which the command supplies).
#pragma once

#include <array>

namespace resonote {

struct ConversionSettings {
    // Output kind 1 is the text dump; every other value means a MIDI file
    // (the command passes 0 for MIDI).
    static constexpr int kTextOutput = 1;
    static constexpr int kMidiOutput = 0;

    int outputKind = kMidiOutput;
    int seconds = 180;                // running time: length of the first pass
    bool forceNtsc = false;           // NTSC clock whatever the tune asks for
    bool checkEnvelope = true;        // run the envelope generators in the replay
    bool detectTempo = true;          // the MIDI writer finds the tempo itself
    float tempo = 125.0f;             // beats per minute of the MIDI file
    int timebase = 384;               // ticks per quarter note
    float speedScale = 1.0f;          // factor on the MIDI time base
    int pitchBendSensitivity = 96;    // pitch-wheel range in semitones
    int pitchToNote = 0;              // 0 never, -1 unlimited, n > 0 at most n per note
    int pitchToNoteThreshold = 1;     // smallest pitch change (semitones) that may retrigger
    std::array<bool, 3> muteVoice{};  // SID voices 1..3 (index 0..2) left out of the MIDI file
    int pitchToWheel = -1;            // 0 none, -1 unlimited, n > 0 at most n per note
    int extraEvents = 0;              // stored value as is; non-zero adds controller events
    int noiseMode = 1;                // 0..3, see NoteTracker / MidiWriter
    int hundredths = 1;               // text dump: 1 = m:s.hundredth, 0 = m:s.frame
    bool englishNotes = false;        // text dump: English note names (B, Bb)
    bool noFrequencyColumn = false;   // text dump: no frequency column
    bool alwaysNotes = false;         // text dump: name every held note that moves

    bool isText() const { return outputKind == kTextOutput; }

    bool operator==(const ConversionSettings&) const = default;
};

}  // namespace resonote
