// gm::Recorder: what the MIDI writer keeps for a General MIDI file.
//
// In General MIDI mode the writer makes its notes exactly as it always does;
// the recorder watches them. It pairs every note-on with its note-off,
// profiles each channel's sound for the program and the track name, and
// measures every drum hit (its noise frequency, its loudest level) so that
// the hit's key and velocity can be set once its length is known. When the
// file is written it settles the drums, snaps the notes to the grid when
// asked and lays out the format-1 file.
//
//   recorder.noteStarted(channel, voice, note, sound); from noteOn
//   recorder.drumStarted(index, state, voice);       a drum's note-on
//   recorder.frameHeld(channel, voice, state);       every held frame
//   recorder.noteEnded(onIndex, offIndex);           from every note-off
//   bytes = recorder.fileBytes(events, ticks, song); the whole file
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sid/sid_voices.h"
#include "writers/gm_file.h"
#include "writers/gm_instruments.h"
#include "writers/midi_event.h"
#include "writers/quantizer.h"
#include "writers/tick_converter.h"

namespace resonote {

struct VoiceValues;

namespace gm {

class Recorder {
public:
    // The key a drum's note-on carries until the hit is over.
    static constexpr std::uint8_t kProvisionalDrumKey = 38;

    void noteStarted(int channel, int voice, int note, int sound);
    void drumStarted(std::size_t onIndex, const VoiceValues& state, int voice);
    void frameHeld(int channel, int voice, const VoiceValues& state);
    void noteEnded(std::size_t onIndex, std::size_t offIndex);

    // `events` end with the end of track; their drum keys and velocities are
    // set here. `steps`: grid steps per quarter note, 0 for none.
    // song: the texts, tempo and range; its events, ticks and profiles are
    // filled in here.
    std::vector<std::uint8_t> fileBytes(std::vector<MidiEvent>& events, TickConverter& ticks, int steps, Song song);

    const std::vector<NoteSpan>& notes() const { return notes_; }

private:
    struct Hit {
        std::size_t on = 0;
        DrumHit measure;
    };
    void settleDrums(std::vector<MidiEvent>& events) const;

    static constexpr std::size_t kNone = SIZE_MAX;
    std::array<ChannelProfile, 16> profiles_{};
    std::vector<NoteSpan> notes_;
    std::vector<Hit> hits_;
    // The hit sounding on each voice.
    std::array<std::size_t, kMaxVoiceCount> voiceHit_ = [] {
        std::array<std::size_t, kMaxVoiceCount> none{};
        none.fill(kNone);
        return none;
    }();
};

}  // namespace gm

}  // namespace resonote
