// TempoDetector: see the header.
#include "writers/tempo_detector.h"

#include <algorithm>

namespace resonote {

namespace {

// A tempo key above this would not fit the signed 32-bit key; no interval
// of real music comes near it (it needs note starts under a microsecond apart
// at 100 BPM), but the times reach here unchecked.
constexpr double kLargestKey = 2147483647.0;

}  // namespace

float TempoDetector::detect(std::span<const MidiEvent> events, float quarter) {
    histogram_.clear();
    ranking_.clear();
    buildHistogram(events, quarter);

    // The merges run over a vector in ascending key order; the map keeps the
    // merged counts for inspection.
    std::vector<Entry> entries(histogram_.begin(), histogram_.end());
    mergeCloseKeys(entries);
    mergeMultiples(entries);
    for (const auto& [key, count] : entries) histogram_[key] = count;

    ranking_ = std::move(entries);
    std::sort(ranking_.begin(), ranking_.end(), [](const Entry& x, const Entry& y) {
        return x.second != y.second ? x.second > y.second : x.first > y.first;
    });
    return fold();
}

void TempoDetector::buildHistogram(std::span<const MidiEvent> events, float quarter) {
    bool havePrevious = false;
    std::uint64_t previous = 0;
    for (const MidiEvent& event : events) {
        // Exactly 0x90: note on, channel 0. Note-offs and the other channels
        // take no part.
        if (event.length == 0 || event.bytes[0] != MidiEvent::kNoteOn) continue;
        if (!havePrevious) {
            havePrevious = true;
            previous = event.time();
            continue;
        }
        if (event.time() == previous) continue;
        const std::uint64_t interval = event.time() - previous;
        previous = event.time();
        const double key = static_cast<double>(quarter / static_cast<float>(interval) * 10000.0f) + 0.5;
        // An interval longer than twenty thousand beats gives key 0, which
        // would make the multiples step divide by zero and the folding
        // never end: such a pause says nothing about the beat.
        if (key < 1.0) continue;
        ++histogram_[key > kLargestKey ? INT32_MAX : static_cast<std::int32_t>(key)];
    }
}

// Both merges walk the keys in ascending order, outer entry A and inner
// entry B, and see the counts as earlier iterations left them. The inner
// loops visit only the keys that can match, in the same ascending order.
void TempoDetector::mergeCloseKeys(std::vector<Entry>& entries) {
    const std::size_t n = entries.size();
    for (std::size_t a = 0; a < n; ++a) {
        std::size_t b = a;
        while (b > 0 && entries[a].first - entries[b - 1].first < 10) --b;
        for (; b < n && entries[b].first - entries[a].first < 10; ++b) {
            if (b == a || entries[a].second <= 0 || entries[b].second <= 0) continue;
            if (entries[b].second < entries[a].second) {
                entries[a].second += entries[b].second;
                entries[b].second = 0;
            }
        }
    }
}

// A absorbs every smaller key B whose beat is (within the tolerance of the
// integer keys) a whole or half-whole multiple of A's: a tune that plays
// half notes as often as quarter notes still gets the quarter-note tempo.
void TempoDetector::mergeMultiples(std::vector<Entry>& entries) {
    for (std::size_t a = 0; a < entries.size(); ++a) {
        const std::int64_t key = entries[a].first;
        for (std::size_t b = 0; b < a; ++b) {
            if (entries[a].second <= 0 || entries[b].second <= 0) continue;
            const std::int64_t smaller = entries[b].first;
            if ((key + 9) % smaller < 14 || (2 * key + 9) % smaller < 14) {
                entries[a].second += entries[b].second;
                entries[b].second = 0;
            }
        }
    }
}

float TempoDetector::fold() const {
    if (ranking_.empty()) return kDefaultBpm;
    float x = static_cast<float>(ranking_.front().first * 0.01);
    while (x < 100.0f) x *= 2.0f;
    while (x > 250.0f) x /= 2.0f;
    if (x > 200.0f) x /= 2.0f;
    return x;
}

}  // namespace resonote
