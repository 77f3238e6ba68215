// markSteadyPitches: the look-ahead of the held-pitch mode, on small frame
// lists: how many frames from each one a voice keeps its gate and its note.
#include <gtest/gtest.h>

#include <vector>

#include "core/steady_pitch.h"

using namespace resonote;

namespace {

// Frames of voice 0 with the given frequency registers and control values.
std::vector<CapturedFrame> voice0(const std::vector<std::uint16_t>& frequencies, const std::vector<int>& controls) {
    std::vector<CapturedFrame> frames(frequencies.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].sidRegisters[0] = static_cast<std::uint8_t>(frequencies[i] & 0xFF);
        frames[i].sidRegisters[1] = static_cast<std::uint8_t>(frequencies[i] >> 8);
        frames[i].sidRegisters[4] = static_cast<std::uint8_t>(controls[i]);
    }
    return frames;
}

std::vector<int> runs(const std::vector<CapturedFrame>& frames, int voice = 0) {
    std::vector<int> result;
    for (const auto& f : frames) result.push_back(f.steadyFrames[static_cast<unsigned>(voice)]);
    return result;
}

// Frequency registers of C4, C#4 and a C4 slightly sharp (the same note).
constexpr std::uint16_t kC4 = 4455, kCSharp4 = 4720, kC4Sharp = 4500;

}  // namespace

TEST(SteadyPitches, RunsOfTheSameNoteWithTheGateSet) {
    const NoteTable notes;
    struct Case {
        const char* what;
        std::vector<std::uint16_t> frequencies;
        std::vector<int> controls;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"a held note", {kC4, kC4, kC4}, {0x41, 0x41, 0x41}, {3, 2, 1}},
        {"vibrato within the note counts as the same pitch", {kC4, kC4Sharp, kC4}, {0x41, 0x41, 0x41}, {3, 2, 1}},
        {"a one-frame arpeggio", {kC4, kCSharp4, kC4, kCSharp4}, {0x41, 0x41, 0x41, 0x41}, {1, 1, 1, 1}},
        {"a tie to a new note",
         {kC4, kC4, kCSharp4, kCSharp4, kCSharp4},
         {0x41, 0x41, 0x41, 0x41, 0x41},
         {2, 1, 3, 2, 1}},
        {"the gate ends the run", {kC4, kC4, kC4, kC4}, {0x41, 0x41, 0x40, 0x41}, {2, 1, 0, 1}},
        {"no pitch, no run", {kC4, 0, kC4}, {0x41, 0x41, 0x41}, {1, 0, 1}},
    };
    for (const auto& c : cases) {
        auto frames = voice0(c.frequencies, c.controls);
        markSteadyPitches(frames, false, notes);
        EXPECT_EQ(runs(frames), c.expected) << c.what;
        EXPECT_EQ(runs(frames, 1), std::vector<int>(c.expected.size(), 0)) << c.what;  // voice 1 is silent
    }
}

TEST(SteadyPitches, ASyncedVoiceHoldsTheNoteItIsHeardAt) {
    // Voice 0 synced by voice 2 (which runs slower than twice voice 0): its
    // heard pitch is voice 2's, which stays, while its own register moves.
    const NoteTable notes;
    std::vector<CapturedFrame> frames = voice0({kC4, kCSharp4, kC4}, {0x43, 0x43, 0x43});
    for (auto& f : frames) {
        f.sidRegisters[14] = static_cast<std::uint8_t>(kC4 & 0xFF);
        f.sidRegisters[15] = static_cast<std::uint8_t>(kC4 >> 8);
        f.sidRegisters[18] = 0x41;
    }
    markSteadyPitches(frames, false, notes);
    EXPECT_EQ(runs(frames), (std::vector<int>{3, 2, 1}));
    markSteadyPitches(frames, true, notes);  // the voices' own registers
    EXPECT_EQ(runs(frames), (std::vector<int>{1, 1, 1}));
}
