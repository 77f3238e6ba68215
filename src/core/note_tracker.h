// NoteTracker: finds the notes of the voices and the sounds they use.
//
// During the first pass the tracker follows each voice's gate bit to find
// where notes start and records, for every note, the sequence of waveforms
// it selected. Notes with equal sequences are one sound (SoundRecord).
// Between the passes assignChannels() gives the sounds MIDI channels; the
// replay hands each note's sound to the writer.
//
// The tracker writes the sound of a finished note, and whether its opening
// frames are mostly noise (NoteOpening), into the frame in which that note
// started, so it works on the converter's frame list by index (the list
// grows while notes are open). Voices are numbered over all SIDs (3..8
// for a second and third chip); `frames` is always the list of the voice's
// own SID, in which it is voice number voice % kVoiceCount.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/captured_frame.h"
#include "core/note_opening.h"
#include "writers/channel_table.h"
#include "writers/sound_record.h"

namespace resonote {

class NoteTracker {
public:
    NoteTracker() { reset(); }

    // Forgets every sequence, sound and open note.
    void reset();

    // The first pass's step for one voice after a play call: `frames` are all
    // frames so far, the last one the frame just captured; `previousControl`
    // is the voice's control register before this call. Whether the call
    // wrote the register with the gate clear comes from the frame.
    void onsetStep(int voice, std::uint8_t previousControl, std::span<CapturedFrame> frames);

    void startNote(int voice, std::size_t frameIndex, std::span<CapturedFrame> frames);
    void finishNote(int voice, std::span<CapturedFrame> frames);
    void recordWaveform(int voice, std::uint8_t control);

    // Shortens a sequence that repeats a cycle (an arpeggio of waveforms) to
    // at most `limit` bytes, removing at most the part before the cycle.
    static void trimRepeats(WaveSequence& sequence, int limit);

    const std::vector<SoundRecord>& sounds() const { return sounds_; }
    bool hasOpenNote(int voice) const { return open_[static_cast<std::size_t>(voice)].active; }
    const WaveSequence& openSequence(int voice) const { return open_[static_cast<std::size_t>(voice)].sequence; }

private:
    struct OpenNote {
        bool active = false;
        WaveSequence sequence;
        std::size_t startFrame = 0;
        NoteOpening opening;
    };

    std::vector<SoundRecord> sounds_;  // one per known sequence, in order of first appearance
    std::array<OpenNote, kMaxVoiceCount> open_;
};

// Gives every voice of every sound a MIDI channel as far as the 15 melodic
// channels reach. `records` is a copy of the tracker's sounds (its voice
// sets are used up); `attempt` of the least used sounds share one channel
// for all their voices. Writes `table` and returns whether every sound that
// should have a channel got one.
bool assignChannels(std::vector<SoundRecord> records, int attempt, int noiseMode, ChannelTable& table);

// The run's channel assignment: attempts 0..15 until one succeeds; the table
// of the last attempt made stays. Returns the attempt that succeeded, or -1.
int assignChannelsWithRetries(const std::vector<SoundRecord>& sounds, int noiseMode, ChannelTable& table);

}  // namespace resonote
