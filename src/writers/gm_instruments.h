// General MIDI instruments and drum keys for the SID's sounds.
//
// A General MIDI file names an instrument per channel and plays drums on
// channel 10 (index 9) from a fixed key map. The MIDI writer watches every
// channel while notes sound on it (ChannelProfile) and, when the file is
// written, picks the channel's program from the table below by the sound's
// main waveform and its envelope, or by its register when it mostly plays
// below C3 (key 48). A cell holds two programs of one General MIDI family:
// the first sound that falls into a cell gets the first, the second one the
// second, and so on round the cell, so two sounds alike in waveform and
// envelope still sound apart. The channels of one sound (it gets a channel
// per voice) that fall into one cell share its program; the same waveforms
// played as bass on one voice and as a lead on another get a program each.
//
// Drum keys come from the noise frequency (the 16-bit register while the
// noise waveform is selected) and the hit's audible length as the envelope
// generator plays it; the velocity from the highest envelope level reached.
//
//   noise frequency    short hit             long hit
//   below $0C00        36 Bass Drum 1        35 Acoustic Bass Drum
//   $0C00..$27FF       38 Acoustic Snare     38 Acoustic Snare
//   $2800..$47FF       40 Electric Snare     40 Electric Snare
//   $4800 and above    42 Closed Hi-Hat      46 Open Hi-Hat, 49 Crash Cymbal 1 (longest)
//
// Short is below 250 ms, the longest above 600 ms.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "writers/sound_record.h"

namespace resonote {

struct VoiceValues;

namespace gm {

inline constexpr int kPercussionChannel = 9;

// The main waveform of a sound. Combined covers two or more waveforms at
// once and ring modulation (the SID's metallic, bell-like timbres).
enum class Wave { Triangle, Sawtooth, Pulse, Noise, Combined };
inline constexpr int kWaveCount = 5;

// How a sound's envelope shapes its notes: fades while the gate is held
// (sustain level below 4 of 15), swells in slowly (attack from 250 ms), or
// holds its level.
enum class Shape { Lead, Pluck, Pad };

Wave waveOf(std::uint8_t control);
const char* waveName(Wave wave);

// Whether a note is one the noise rules treat as a drum rather than a tone:
// a note of a pure noise sound, or one that opens mostly with noise
// (`noiseNote`, the note tracker's judgement of its first frames). A bass
// with a noise click, or a snare into a bass note, is a tone.
bool isDrum(const SoundRecord& sound, bool noiseNote);

// What a channel played, gathered while its notes sound.
class ChannelProfile {
public:
    // A note of `voice` (0..2) and sound `sound` (an index of the run's
    // sounds, -1 for none) starts on the channel at note number `note`
    // (0..95, the note table's numbering).
    void noteStarted(int voice, int note, int sound);
    // One frame of a sounding note.
    void frameHeld(const VoiceValues& state);

    bool used() const { return noteCount_ > 0; }
    Wave mainWave() const;
    Shape shape() const;
    // More than half of the notes below C3.
    bool mostlyBass() const;
    // The sound of most of the channel's notes, -1 when none had one.
    int mainSound() const;
    // "Voice 2 pulse", "Voice 1+3 sawtooth".
    std::string trackName() const;

private:
    std::array<std::uint32_t, kWaveCount> waveFrames_{};
    std::uint32_t noteCount_ = 0;
    std::uint32_t bassNotes_ = 0;
    std::uint32_t heldFrames_ = 0;
    std::uint64_t attackSum_ = 0;
    std::uint64_t sustainSum_ = 0;
    VoiceSet voices_;
    std::map<int, std::uint32_t> sounds_;  // sound index -> notes
};

// Chooses the programs (0..127, the byte of the program change) of a file's
// channels in channel order, so each cell of the table hands out its
// entries in turn; a channel whose main sound already has a program of the
// same cell gets that one.
class ProgramChooser {
public:
    std::uint8_t choose(const ChannelProfile& profile);

private:
    std::array<int, kWaveCount * 4> handedOut_{};
    std::map<std::pair<int, int>, std::uint8_t> bySound_;  // (sound, cell) -> program
};

// A drum hit as the writer measured it.
struct DrumHit {
    std::uint32_t noiseFrequency = 0;  // 0 when the hit never selected noise with a frequency
    std::uint32_t startFrequency = 0;  // the frequency register when the gate rose
    std::uint8_t peakLevel = 0;        // highest envelope level, 0..255
};

// The General MIDI key (35..81) and velocity (1..127) of a hit lasting
// `microseconds`.
std::uint8_t drumKey(const DrumHit& hit, std::uint64_t microseconds);
std::uint8_t drumVelocity(const DrumHit& hit);

}  // namespace gm

}  // namespace resonote
