// TempoDetector: the histogram of channel-0 note starts, the two merges,
// the ranking and the folding into 100..200 BPM.
#include <gtest/gtest.h>

#include <vector>

#include "writers/midi_event.h"
#include "writers/tempo_detector.h"

using namespace resonote;

namespace {

constexpr float kQuarterAt100Bpm = 600000.0f;

// Note starts on channel 0 at the given times (microseconds).
std::vector<MidiEvent> noteStarts(const std::vector<std::uint64_t>& times, int channel = 0) {
    std::vector<MidiEvent> events;
    for (auto t : times) {
        events.push_back(MidiEvent::noteOn(t, channel, 60, 127));
        events.push_back(MidiEvent::noteOff(t + 1000, channel, 60, 127));
    }
    return events;
}

std::vector<std::uint64_t> every(std::uint64_t interval, int count, std::uint64_t from = 0) {
    std::vector<std::uint64_t> times;
    for (int i = 0; i < count; ++i) times.push_back(from + interval * static_cast<std::uint64_t>(i));
    return times;
}

struct WorkedExample {
    const char* name;
    std::uint64_t interval;
    std::int32_t key;
    float bpm;
};

TEST(TempoDetector, WorkedExamplesOfRegularNoteStarts) {
    const WorkedExample examples[] = {
        {"every 0.5 s", 500000, 12000, 120.0f},
        {"every 0.8 s (75 doubled)", 800000, 7500, 150.0f},
        {"every 0.25 s (240 halved)", 250000, 24000, 120.0f},
        {"every 0.4 s (150)", 400000, 15000, 150.0f},
        {"every 0.1 s (600 halved twice)", 100000, 60000, 150.0f},
    };
    for (const auto& e : examples) {
        TempoDetector detector;
        EXPECT_FLOAT_EQ(detector.detect(noteStarts(every(e.interval, 20)), kQuarterAt100Bpm), e.bpm) << e.name;
        ASSERT_FALSE(detector.ranking().empty()) << e.name;
        EXPECT_EQ(detector.ranking().front(), std::make_pair(e.key, 19)) << e.name;
    }
}

TEST(TempoDetector, FewerThanTwoDistinctStartsGiveTheDefault) {
    TempoDetector detector;
    EXPECT_FLOAT_EQ(detector.detect({}, kQuarterAt100Bpm), 100.0f);
    EXPECT_FLOAT_EQ(detector.detect(noteStarts({123456}), kQuarterAt100Bpm), 100.0f);
    // Several starts at one time (a chord) are no interval.
    EXPECT_FLOAT_EQ(detector.detect(noteStarts({5000, 5000, 5000}), kQuarterAt100Bpm), 100.0f);
    EXPECT_TRUE(detector.histogram().empty());
}

TEST(TempoDetector, OnlyChannelZeroNoteOnsCount) {
    // Channel 1 plays every 0.5 s, channel 0 every 0.8 s; note-offs are
    // interleaved everywhere.
    auto events = noteStarts(every(500000, 30), 1);
    const auto channel0 = noteStarts(every(800000, 5));
    events.insert(events.end(), channel0.begin(), channel0.end());
    TempoDetector detector;
    EXPECT_FLOAT_EQ(detector.detect(events, kQuarterAt100Bpm), 150.0f);
    EXPECT_EQ(detector.histogram().size(), 1u);
}

TEST(TempoDetector, HalfAndWholeNotesInEqualNumbersGiveTheQuarterTempo) {
    // Intervals 0.5 s and 1.0 s alternate: keys 12000 and 6000, equal counts;
    // (12000 + 9) mod 6000 = 9 lets 12000 absorb 6000.
    std::vector<std::uint64_t> times{0};
    for (int i = 0; i < 10; ++i) {
        times.push_back(times.back() + 500000);
        times.push_back(times.back() + 1000000);
    }
    TempoDetector detector;
    EXPECT_FLOAT_EQ(detector.detect(noteStarts(times), kQuarterAt100Bpm), 120.0f);
    EXPECT_EQ(detector.histogram().at(12000), 20);
    EXPECT_EQ(detector.histogram().at(6000), 0);
}

TEST(TempoDetector, CloseKeysMergeIntoTheMoreFrequentOne) {
    // 0.5 s intervals (key 12000) seven times, 0.5004 s (key 11990: ten
    // hundredths away, not merged) and 0.5002 s (key 11995, merged) once each.
    std::vector<std::uint64_t> times{0};
    for (int i = 0; i < 7; ++i) times.push_back(times.back() + 500000);
    times.push_back(times.back() + 500200);
    times.push_back(times.back() + 500400);
    TempoDetector detector;
    detector.detect(noteStarts(times), kQuarterAt100Bpm);
    EXPECT_EQ(detector.histogram().at(12000), 8);
    EXPECT_EQ(detector.histogram().at(11995), 0);
    // 11990 is no multiple of 12000 either and stays on its own.
    EXPECT_EQ(detector.histogram().at(11990), 1);
}

TEST(TempoDetector, RankingPutsHigherKeyFirstOnEqualCounts) {
    // Keys 15000 (0.4 s) and 13333 (0.45 s), two each: neither merges, the
    // higher key wins the tie.
    const std::vector<std::uint64_t> times{0, 400000, 800000, 1250000, 1700000};
    TempoDetector detector;
    EXPECT_FLOAT_EQ(detector.detect(noteStarts(times), kQuarterAt100Bpm), 150.0f);
    ASSERT_EQ(detector.ranking().size(), 2u);
    EXPECT_EQ(detector.ranking()[0].first, 15000);
    EXPECT_EQ(detector.ranking()[1].first, 13333);
}

TEST(TempoDetector, KeysScaleWithTheQuarterOfTheCurrentTempo) {
    // At 125 BPM a quarter is 480000 us: 0.5 s intervals give key 9600,
    // doubled to 192.
    TempoDetector detector;
    EXPECT_FLOAT_EQ(detector.detect(noteStarts(every(500000, 10)), 480000.0f), 192.0f);
}

TEST(TempoDetector, PausesTooLongForAKeyAreIgnored) {
    // 20000 beats at 100 BPM: the key would round to 0 (and make the
    // multiples step divide by zero). Only the regular part counts.
    std::vector<std::uint64_t> times{0, 13000000000ull};
    for (std::uint64_t i = 1; i <= 4; ++i) times.push_back(std::uint64_t{13000000000} + std::uint64_t{500000} * i);
    TempoDetector detector;
    EXPECT_FLOAT_EQ(detector.detect(noteStarts(times), kQuarterAt100Bpm), 120.0f);
    EXPECT_EQ(detector.histogram().count(0), 0u);
}

TEST(TempoDetector, EachDetectionStartsAfresh) {
    TempoDetector detector;
    detector.detect(noteStarts(every(800000, 10)), kQuarterAt100Bpm);
    EXPECT_FLOAT_EQ(detector.detect(noteStarts(every(500000, 3)), kQuarterAt100Bpm), 120.0f);
    EXPECT_EQ(detector.histogram().size(), 1u);
}

}  // namespace
