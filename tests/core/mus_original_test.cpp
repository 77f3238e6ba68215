// Our Sidplayer routine against the original player: the PSID files of the
// shared tunes that carry the original player with a piece of music are run
// as tunes, next to the same music's .mus file played by our routine, and
// the note starts on the SID are compared.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "mus_capture.h"
#include "test_files.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;

struct Agreement {
    long frames = 0;
    long sameFrames = 0;    // frames with all 25 registers and gate writes equal
    int onsets = 0;         // note starts of the original
    int withinOne = 0;      // ... that ours has within one jiffy
    int sameFrequency = 0;  // ... with the same frequency register value
    double withinOneShare() const { return onsets == 0 ? 0.0 : double(withinOne) / onsets; }
    double sameFrequencyShare() const { return onsets == 0 ? 0.0 : double(sameFrequency) / onsets; }
};

Agreement compare(const SidCapture& original, const SidCapture& ours) {
    Agreement agreement;
    for (std::size_t f = 0; f < original.frames.size() && f < ours.frames.size(); ++f) {
        const SidCaptureFrame& a = original.frames[f];
        const SidCaptureFrame& b = ours.frames[f];
        ++agreement.frames;
        agreement.sameFrames += a.registers == b.registers && a.gateSet == b.gateSet && a.gateClear == b.gateClear;
    }
    for (int v = 0; v < 3; ++v) {
        const std::vector<long> ourOnsets = ours.onsets(v);
        for (long onset : original.onsets(v)) {
            ++agreement.onsets;
            const int frequency = original.frames[static_cast<std::size_t>(onset)].frequency(v);
            bool near = false, same = false;
            for (long other : ourOnsets) {
                if (other >= onset - 1 && other <= onset + 1) {
                    near = true;
                    same = same || ours.frames[static_cast<std::size_t>(other)].frequency(v) == frequency;
                }
            }
            agreement.withinOne += near;
            agreement.sameFrequency += same;
        }
    }
    return agreement;
}

struct Pair {
    const char* original;
    const char* music;
    double minimumSameFrequency;
};

// Names the cases after the original's file, so test lists read well.
void PrintTo(const Pair& pair, std::ostream* os) { *os << pair.original; }

class MusOriginal : public ::testing::TestWithParam<Pair> {};

TEST_P(MusOriginal, NoteStartsMatchTheOriginalPlayer) {
    const fs::path folder = fs::path(RESONOTE_SHARED_TUNES_DIR) / "vice_testprogs/vsid/sidplayer";
    if (!fs::exists(folder)) {
        GTEST_SKIP() << "shared tunes not found at " << RESONOTE_SHARED_TUNES_DIR;
    }
    // fallinginlove.sid is a version 3 PSID (its second SID plays the .str
    // half); its first SID is all we compare, so a copy marked version 2 is
    // read instead.
    auto bytes = fixtures::readFile(folder / GetParam().original);
    ASSERT_GT(bytes.size(), 6u);
    bytes[5] = 2;
    const fs::path copy = testFolder() / GetParam().original;
    mus::writeBytes(copy, bytes);
    Tune original(copy.string());
    ASSERT_TRUE(original.ok()) << original.statusText();
    Tune music((folder / GetParam().music).string());
    ASSERT_TRUE(music.ok()) << music.statusText();

    constexpr long kFrames = 60 * 330;  // both tunes to their end and beyond
    const SidCapture theirs = captureSid(original, kFrames);
    const SidCapture ours = captureSid(music, kFrames);
    const Agreement agreement = compare(theirs, ours);
    std::printf(
        "%s: %d note starts, %.1f%% within one jiffy, %.1f%% with the same frequency; "
        "%.2f%% of %ld frames with identical registers\n",
        GetParam().music, agreement.onsets, 100.0 * agreement.withinOneShare(), 100.0 * agreement.sameFrequencyShare(),
        100.0 * static_cast<double>(agreement.sameFrames) / static_cast<double>(agreement.frames), agreement.frames);
    RecordProperty("onsets", agreement.onsets);
    RecordProperty("within_one_permille", static_cast<int>(1000 * agreement.withinOneShare()));
    RecordProperty("same_frequency_permille", static_cast<int>(1000 * agreement.sameFrequencyShare()));
    EXPECT_GT(agreement.onsets, 300);
    EXPECT_GE(agreement.withinOneShare(), 0.99);
    EXPECT_GE(agreement.sameFrequencyShare(), GetParam().minimumSameFrequency);
    EXPECT_GE(static_cast<double>(agreement.sameFrames) / static_cast<double>(agreement.frames),
              0.999);  // measured: all
}

INSTANTIATE_TEST_SUITE_P(PairedFiles, MusOriginal,
                         ::testing::Values(Pair{"scrollmachine.sid", "Scroll_Machine_tune01.mus", 0.99},
                                           Pair{"fallinginlove.sid", "I_cant_Help_Falling_in_Love.mus", 0.99}),
                         [](const ::testing::TestParamInfo<Pair>& test) {
                             const std::string name = test.param.original;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
