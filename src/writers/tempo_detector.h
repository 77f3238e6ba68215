// TempoDetector: a tempo for the MIDI file from the music itself.
//
// The intervals between note starts on MIDI channel 0 (the channel of the
// most used sound without noise, normally the tune's lead or bass line) are
// turned into the tempo at which each would be one quarter note and counted
// in a histogram keyed in hundredths of a BPM. Nearly equal tempos are
// merged, then every tempo absorbs the slower ones whose beat is a whole or
// half-whole multiple of its own; the most frequent survivor, folded into
// 100..200 BPM, is the result. The writer changes only the beat grid with
// it: the events keep their real times.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "writers/midi_event.h"

namespace resonote {

class TempoDetector {
public:
    static constexpr float kDefaultBpm = 100.0f;

    // events: the writer's event sequence; quarter: the tick converter's
    // microseconds per quarter note. Returns beats per minute, 100 when
    // channel 0 has fewer than two note starts at different times.
    float detect(std::span<const MidiEvent> events, float quarter);

    // The state of the latest detection, for tests and diagnostics.
    const std::map<std::int32_t, std::int32_t>& histogram() const { return histogram_; }
    const std::vector<std::pair<std::int32_t, std::int32_t>>& ranking() const { return ranking_; }

private:
    void buildHistogram(std::span<const MidiEvent> events, float quarter);
    using Entry = std::pair<std::int32_t, std::int32_t>;  // (key, count)
    static void mergeCloseKeys(std::vector<Entry>& entries);
    static void mergeMultiples(std::vector<Entry>& entries);
    float fold() const;

    std::map<std::int32_t, std::int32_t> histogram_;  // tempo (1/100 BPM) -> count, after the merges
    std::vector<Entry> ranking_;                      // every key, most frequent first
};

}  // namespace resonote
