#include "writers/note_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace resonote {

NoteTable::NoteTable()
    : semitoneRatio_(static_cast<float>(std::pow(2.0, 1.0 / 12.0))),
      logSemitoneRatio_(std::log(static_cast<double>(semitoneRatio_))) {
    // The running product is kept in double precision over the single-precision
    // ratio; the entries are truncated, not rounded.
    double hz = kBaseFrequency;
    for (auto& value : entries_) {
        value = static_cast<std::uint32_t>(hz * static_cast<double>(kClockFactor));
        hz *= static_cast<double>(semitoneRatio_);
    }
}

std::optional<NoteTable::Match> NoteTable::nearestNote(std::uint32_t frequency) const {
    if (frequency == 0) return std::nullopt;
    const auto distance = [&](int note) {
        return std::llabs(static_cast<std::int64_t>(entries_[static_cast<std::size_t>(note)]) -
                          static_cast<std::int64_t>(frequency));
    };
    // Nothing is near a frequency this far above the first entry.
    if (distance(0) > kFarthest) return std::nullopt;
    // The entries rise: the nearest is the first entry not below the
    // frequency or the one before it, which wins only when strictly nearer.
    // Entry 95 is outside the search (frequencies above 63504 stay at 94).
    const auto first = entries_.begin();
    const auto last = first + (kEntryCount - 1);
    int note = static_cast<int>(std::lower_bound(first, last, frequency) - first);
    if (note == kEntryCount - 1)
        note = kEntryCount - 2;
    else if (note > 0 && distance(note - 1) < distance(note))
        --note;
    return Match{note, entries_[static_cast<std::size_t>(note)]};
}

int NoteTable::wheelValue(float current, float reference, int range) const {
    // The two frequencies are single precision and so is their quotient; only
    // the logarithm is taken in double. Dividing in double instead moves about
    // one wheel value in ten thousand by one.
    const float ratio = current / reference;
    const double semitones = std::log(static_cast<double>(ratio)) / logSemitoneRatio_;
    if (!(std::fabs(semitones) <= range)) return -1;  // also refuses NaN (a reference of 0)
    if (semitones == 0) return 8192;                  // equal pitches, even with a range of 0
    if (semitones >= 0) return static_cast<int>(semitones * 8191.0 / range + 8192.0) & 0x3FFF;
    const int value = static_cast<int>(semitones * 8192.0 / range + 8192.0);
    return value < 0 ? 0 : value;
}

}  // namespace resonote
