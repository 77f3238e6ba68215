// NoteTracker and the channel assignment, driven by tables of cases.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/note_tracker.h"

using namespace resonote;

namespace {

WaveSequence sequenceOf(std::initializer_list<int> bytes) {
    WaveSequence sequence;
    for (const int b : bytes) sequence.push(static_cast<std::uint8_t>(b));
    return sequence;
}

std::vector<int> bytesOf(const WaveSequence& sequence) {
    return {sequence.bytes.begin(), sequence.bytes.begin() + sequence.length};
}

// Feeds the tracker one control value per frame on one voice, the way the
// first pass does: a frame with the register image, then the onset step.
class TrackerDriver {
public:
    explicit TrackerDriver(NoteTracker& tracker) : tracker_(tracker) {}

    // One frame with the given control registers of voices 0..2 and the
    // gate-clear-written flags.
    void frame(std::array<int, 3> controls, std::array<bool, 3> gateCleared = {}) {
        CapturedFrame& f = frames_.emplace_back();
        for (int v = 0; v < 3; ++v) {
            f.sidRegisters[static_cast<unsigned>(7 * v + 4)] =
                static_cast<std::uint8_t>(controls[static_cast<unsigned>(v)]);
            f.gateClearWritten[static_cast<unsigned>(v)] = gateCleared[static_cast<unsigned>(v)];
        }
        for (int v = 0; v < 3; ++v) {
            tracker_.onsetStep(v, previous_[static_cast<unsigned>(v)], frames_);
            previous_[static_cast<unsigned>(v)] = static_cast<std::uint8_t>(controls[static_cast<unsigned>(v)]);
        }
    }
    // A frame that changes voice 0 only.
    void voice0(int control, bool gateCleared = false) { frame({control, 0, 0}, {gateCleared, false, false}); }
    void finish() {
        for (int v = 0; v < 3; ++v) tracker_.finishNote(v, frames_);
    }
    std::vector<CapturedFrame>& frames() { return frames_; }

private:
    NoteTracker& tracker_;
    std::vector<CapturedFrame> frames_;
    std::array<std::uint8_t, 3> previous_{};
};

// A sound record as the tracker would make it, for channel-assignment cases.
SoundRecord sound(int index, int count, std::initializer_list<int> voices, std::initializer_list<int> bytes = {0x40}) {
    SoundRecord record;
    record.index = index;
    record.count = count;
    record.sequence = sequenceOf(bytes);
    record.length = record.sequence.length;
    for (int i = 0; i < record.length; ++i) record.hasNoise |= record.sequence.bytes[static_cast<unsigned>(i)] == 0x80;
    for (const int v : voices) record.voices.insert(v);
    return record;
}

}  // namespace

TEST(TrimRepeats, Cases) {
    struct Case {
        std::initializer_list<int> before;
        int limit;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{0x40, 0x20, 0x40, 0x20, 0x40}, 2, {0x40, 0x20}},
        {{0x40, 0x80, 0x40, 0x80, 0x40}, 4, {0x40, 0x80, 0x40, 0x80}},
        {{0x40}, 1, {0x40}},                                      // fewer than 2 bytes
        {{0x40, 0x20, 0x10}, 1, {0x40, 0x20, 0x10}},              // last byte occurs once
        {{0x40, 0x20, 0x10, 0x20}, 2, {0x40, 0x20, 0x10, 0x20}},  // not periodic: 0x40 != 0x10
        {{0x10, 0x20, 0x10, 0x20, 0x10, 0x20}, 2, {0x10, 0x20}},  // at most p = 4 bytes removed
        {{0x10, 0x20, 0x40, 0x10, 0x20, 0x40, 0x10}, 3, {0x10, 0x20, 0x40}},
        {{0x10, 0x20, 0x10}, 1, {0x10, 0x20}},  // p = 1: one byte at most
    };
    for (const auto& c : cases) {
        WaveSequence sequence = sequenceOf(c.before);
        NoteTracker::trimRepeats(sequence, c.limit);
        EXPECT_EQ(bytesOf(sequence), c.after);
        NoteTracker::trimRepeats(sequence, c.limit);  // trimming again changes nothing
        EXPECT_EQ(bytesOf(sequence), c.after);
    }
}

TEST(NoteTracker, HeldGateRecordsWaveformsWithoutNeighbourRepeatsUpToSixteen) {
    NoteTracker tracker;
    TrackerDriver drive(tracker);
    drive.voice0(0x41);
    drive.voice0(0x41);
    drive.voice0(0x49);  // test bit: same waveform byte 0x40
    drive.voice0(0x21);
    drive.voice0(0x41);
    for (int i = 0; i < 20; ++i) drive.voice0(i % 2 ? 0x11 : 0x81);
    ASSERT_TRUE(tracker.hasOpenNote(0));
    EXPECT_EQ(tracker.openSequence(0).length, 16);
    const std::vector<int> first = {0x40, 0x20, 0x40, 0x80, 0x10, 0x80};
    const auto bytes = bytesOf(tracker.openSequence(0));
    EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + 6), first);
}

TEST(NoteTracker, NoteWithoutWaveformHasNoSound) {
    NoteTracker tracker;
    TrackerDriver drive(tracker);
    drive.voice0(0x09);
    drive.voice0(0x01);
    drive.voice0(0x00);
    drive.finish();
    EXPECT_TRUE(tracker.sounds().empty());
    EXPECT_EQ(drive.frames()[0].soundIndex[0], -1);
}

TEST(NoteTracker, ReleaseWaveformsBelongToTheNoteAndEarlierOnesToNone) {
    NoteTracker tracker;
    TrackerDriver drive(tracker);
    drive.voice0(0x20);  // before any note: belongs to none
    drive.voice0(0x41);
    drive.voice0(0x40);  // gate cleared, release
    drive.voice0(0x10);  // still the same note
    drive.finish();
    ASSERT_EQ(tracker.sounds().size(), 1u);
    EXPECT_EQ(bytesOf(tracker.sounds()[0].sequence), (std::vector<int>{0x40, 0x10}));
    EXPECT_EQ(drive.frames()[1].soundIndex[0], 0);
    EXPECT_EQ(drive.frames()[0].soundIndex[0], -1);
}

TEST(NoteTracker, HardRestartInsideOnePlayCallStartsANote) {
    NoteTracker tracker;
    TrackerDriver drive(tracker);
    drive.voice0(0x41);
    drive.voice0(0x41, true);  // cleared and set again inside the call
    drive.voice0(0x41);
    drive.finish();
    ASSERT_EQ(tracker.sounds().size(), 1u);
    // The first note is counted twice (finished at the next start and again
    // by that start), the last one once.
    EXPECT_EQ(tracker.sounds()[0].count, 3);
    EXPECT_EQ(drive.frames()[0].soundIndex[0], 0);
    EXPECT_EQ(drive.frames()[1].soundIndex[0], 0);
    EXPECT_EQ(drive.frames()[2].soundIndex[0], -1);
}

TEST(NoteTracker, ANoteIsNoiseWhenNoiseFillsMostOfItsOpeningFrames) {
    struct Case {
        const char* what;
        std::vector<int> controls;  // voice 0, one per frame, from the note start
        bool noise;
    };
    const Case cases[] = {
        {"a plain tone", {0x41, 0x41, 0x41}, false},
        {"a burst of noise", {0x81, 0x81, 0x80, 0x80}, true},
        {"drum: noise, falling tone, noise", {0x81, 0x41, 0x41, 0x81, 0x80}, true},  // even: began with noise
        {"snare into a bass note", {0x09, 0x81, 0x41, 0x41, 0x41, 0x41, 0x41}, false},
        {"bass with a noise frame every fourth", {0x41, 0x81, 0x41, 0x41, 0x41, 0x81, 0x41, 0x41}, false},
        {"tone, then a long noise tail", {0x41, 0x41, 0x41, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81}, false},
        {"tone, then noise for most of the opening", {0x41, 0x41, 0x81, 0x81, 0x81, 0x81}, true},
        {"noise while the gate is clear does not count", {0x41, 0x41, 0x80, 0x80, 0x80, 0x80}, false},
        {"test-bit frames do not count", {0x09, 0x09, 0x09, 0x81, 0x41, 0x41}, false},
        {"noise with sync is no plain noise", {0x83, 0x83, 0x41}, false},
    };
    for (const auto& c : cases) {
        NoteTracker tracker;
        TrackerDriver drive(tracker);
        drive.voice0(0x00);
        for (const int control : c.controls) drive.voice0(control);
        drive.voice0(0x00);
        drive.voice0(0x41);  // the next note finishes this one
        drive.finish();
        EXPECT_EQ(drive.frames()[1].noiseNote[0], c.noise ? 1 : 0) << c.what;
        EXPECT_EQ(drive.frames().back().noiseNote[0], 0) << c.what;
    }
}

TEST(NoteTracker, SoundsAreDistinctSequencesWithTheirFlagsAndVoices) {
    NoteTracker tracker;
    TrackerDriver drive(tracker);
    drive.frame({0x81, 0x15, 0x41});
    drive.frame({0x41, 0x15, 0x41});
    drive.frame({0x80, 0x14, 0x40});
    drive.frame({0x81, 0x41, 0x41});  // voice 1 starts a pulse note; voice 2 too
    drive.frame({0x81, 0x41, 0x41});
    drive.finish();
    const auto& sounds = tracker.sounds();
    ASSERT_EQ(sounds.size(), 4u);
    // Voice 0: the first note (80 40 80, the last 80 in its release), then
    // the second (80); both are finished after the notes that started with
    // them on the other voices are.
    EXPECT_EQ(bytesOf(sounds[0].sequence), (std::vector<int>{0x80, 0x40, 0x80}));
    EXPECT_TRUE(sounds[0].hasNoise);
    EXPECT_EQ(bytesOf(sounds[1].sequence), (std::vector<int>{0x14}));
    EXPECT_EQ(bytesOf(sounds[2].sequence), (std::vector<int>{0x40}));
    EXPECT_TRUE(sounds[2].voices.contains(1) && sounds[2].voices.contains(2) && !sounds[2].voices.contains(0));
    EXPECT_EQ(bytesOf(sounds[3].sequence), (std::vector<int>{0x80}));
    EXPECT_EQ(sounds[3].count, 1);  // closed by the end of the pass: counted once
    EXPECT_EQ(sounds[0].count, 2);  // ended by the next note: counted twice
    for (std::size_t i = 0; i < sounds.size(); ++i) EXPECT_EQ(sounds[i].index, static_cast<int>(i));
}

TEST(AssignChannels, SixSoundsOnThreeVoicesNeedTwoShared) {
    std::vector<SoundRecord> sounds;
    for (int i = 0; i < 6; ++i) sounds.push_back(sound(i, 100 - i, {0, 1, 2}));
    ChannelTable table;
    EXPECT_FALSE(assignChannels(sounds, 0, 1, table));
    EXPECT_FALSE(assignChannels(sounds, 1, 1, table));
    EXPECT_TRUE(assignChannels(sounds, 2, 1, table));
    const int expected[6][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {10, 11, 12}, {13, 13, 13}, {14, 14, 14}};
    for (int s = 0; s < 6; ++s)
        for (int v = 0; v < 3; ++v) EXPECT_EQ(table.channel(v, s), expected[s][v]) << "sound " << s << " voice " << v;
    ChannelTable retried;
    EXPECT_EQ(assignChannelsWithRetries(sounds, 1, retried), 2);
    EXPECT_EQ(retried, table);
}

TEST(AssignChannels, OrderFollowsCountsNotIndexes) {
    std::vector<SoundRecord> sounds = {sound(0, 1, {0}), sound(1, 5, {0}), sound(2, 5, {1})};
    ChannelTable table;
    EXPECT_TRUE(assignChannels(sounds, 0, 1, table));
    EXPECT_EQ(table.channel(0, 1), 0);  // most used first
    EXPECT_EQ(table.channel(1, 2), 1);  // equal counts keep their order
    EXPECT_EQ(table.channel(0, 0), 2);
}

TEST(AssignChannels, SixteenSingleVoiceSoundsNeverFit) {
    std::vector<SoundRecord> sounds;
    for (int i = 0; i < 16; ++i) sounds.push_back(sound(i, 100 - i, {i % 3}));
    ChannelTable table;
    EXPECT_EQ(assignChannelsWithRetries(sounds, 1, table), -1);
    // The table of the last attempt stays: the least used sound has none.
    EXPECT_EQ(table.channel(15 % 3, 15), -1);
    for (int i = 0; i < 15; ++i) EXPECT_NE(table.channel(i % 3, i), -1) << i;
}

TEST(AssignChannels, ASoundLeftWithoutAChannelFailsTheAttempt) {
    // Five tonal sounds on all three voices take the 15 melodic channels; a
    // tonal sound with noise on voice 0 comes in the last sweep and finds
    // none. The least used sound of all is a tonal one, whose voices the
    // first sweep served: the attempt still fails, and sharing that sound's
    // channel among its voices makes room for the noisy one.
    std::vector<SoundRecord> sounds;
    for (int i = 0; i < 4; ++i) sounds.push_back(sound(i, 100 - i, {0, 1, 2}));
    sounds.push_back(sound(4, 1, {0, 1, 2}));
    sounds.push_back(sound(5, 50, {0}, {0x40, 0x80}));
    ChannelTable table;
    EXPECT_FALSE(assignChannels(sounds, 0, 1, table));
    EXPECT_EQ(table.channel(0, 5), -1);
    EXPECT_EQ(assignChannelsWithRetries(sounds, 1, table), 1);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(table.channel(v, 4), 13) << v;
    EXPECT_EQ(table.channel(0, 5), 14);
}

TEST(AssignChannels, NoiseModes) {
    const std::vector<SoundRecord> sounds = {
        sound(0, 9, {0, 2}, {0x80}),     // pure noise
        sound(1, 8, {1}, {0x80, 0x40}),  // noise then pulse
        sound(2, 7, {0, 1, 2}, {0x40}),  // no noise
    };
    struct Case {
        int noiseMode;
        int pureNoise[3];  // channel of sound 0 on voices 0..2
        int mixed;         // sound 1 on voice 1
        int plain[3];      // sound 2
    };
    const Case cases[] = {
        {0, {-1, -1, -1}, -1, {0, 1, 2}},
        {1, {-1, -1, -1}, 3, {0, 1, 2}},
        {2, {-1, -1, -1}, 3, {0, 1, 2}},
        {3, {9, -1, 9}, 3, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        ChannelTable table;
        EXPECT_TRUE(assignChannels(sounds, 0, c.noiseMode, table)) << c.noiseMode;
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(table.channel(v, 0), c.pureNoise[v]) << "mode " << c.noiseMode << " voice " << v;
            EXPECT_EQ(table.channel(v, 2), c.plain[v]) << "mode " << c.noiseMode << " voice " << v;
        }
        EXPECT_EQ(table.channel(1, 1), c.mixed) << c.noiseMode;
    }
}

TEST(AssignChannels, PercussionLeavesAllFifteenChannels) {
    std::vector<SoundRecord> sounds = {sound(0, 50, {0, 2}, {0x80})};
    for (int i = 1; i <= 5; ++i) sounds.push_back(sound(i, 10 - i, {0, 1, 2}));
    ChannelTable table;
    EXPECT_TRUE(assignChannels(sounds, 0, 3, table));
    EXPECT_EQ(table.channel(0, 0), 9);
    EXPECT_EQ(table.channel(2, 0), 9);
    EXPECT_EQ(table.channel(2, 5), 15);  // 5 sounds x 3 voices use all 15 melodic channels
}

TEST(AssignChannels, NoSoundsSucceedsAtOnce) {
    ChannelTable table;
    EXPECT_EQ(assignChannelsWithRetries({}, 1, table), 0);
    EXPECT_EQ(table.soundCount(), 0u);
    EXPECT_EQ(table.channel(0, 0), -1);
}
