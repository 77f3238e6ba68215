// NoteTable: equal-tempered note frequencies in SID frequency-register units.
//
// 96 notes from C in octave 0 (16.35 Hz). A SID voice's 16-bit frequency
// register holds Hz x 2^24 / CPU clock; with the PAL clock of 985248 Hz that
// is Hz x 17.028412. The table assumes the PAL clock for every tune, so NTSC
// tunes read about a semitone sharp - a property of the output format that
// existing dumps and MIDI files rely on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace resonote {

class NoteTable {
public:
    static constexpr int kEntryCount = 96;
    static constexpr float kBaseFrequency = 16.351599f;  // Hz of C in octave 0
    static constexpr float kClockFactor = 17.028412f;    // SID units per Hz (PAL)

    struct Match {
        int note = 0;             // note number: octave note / 12, pitch class note % 12
        std::uint32_t entry = 0;  // the table value of that note
        bool operator==(const Match&) const = default;
    };

    NoteTable();

    std::uint32_t entry(int note) const { return entries_[static_cast<std::size_t>(note)]; }
    float semitoneRatio() const { return semitoneRatio_; }

    // Farther than this from entry 0 (above it) no note is nearest.
    static constexpr std::int64_t kFarthest = 100000;

    // The note whose entry is nearest to `frequency`; nothing for 0 or a
    // frequency more than kFarthest from entry 0. Only the entries 0..94
    // take part, and on a tie the higher note wins.
    std::optional<Match> nearestNote(std::uint32_t frequency) const;

    // 14-bit pitch-wheel value (centre 8192) that bends `reference` to
    // `current` with a wheel range of `range` semitones, or -1 when the
    // distance exceeds the range.
    int wheelValue(float current, float reference, int range) const;

private:
    float semitoneRatio_;
    double logSemitoneRatio_;  // the wheel's divisor, taken once
    std::array<std::uint32_t, kEntryCount> entries_{};
};

}  // namespace resonote
