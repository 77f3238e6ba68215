// Measures how many instructions real init routines and play calls need,
// over every PSID file in the shared tune folder. This is the evidence for
// the engine's bounds, not a check: it is disabled and prints its figures.
//
//   c64_tests --gtest_also_run_disabled_tests --gtest_filter='*MeasureRealTunes*'
//
// RESONOTE_MEASURE_SECONDS sets the seconds of music per song (default 60).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "c64/emu_engine.h"
#include "engine_test_support.h"

using namespace resonote;

namespace {

// Plays every song that loads and starts for a set time and prints the largest instruction counts
// seen in one init and in one play call. A Peak pairs such a count with the song that reached it;
// the test keeps one for init and one for play, and also collects each song's own play peak for
// the percentiles. The counts come from initResult after startSong and from the result of each
// playFrame.
struct Peak {
    std::uint32_t instructions = 0;
    std::string where;
};

TEST(EngineMeasure, DISABLED_MeasureRealTunes) {
    const std::filesystem::path folder(RESONOTE_SHARED_TUNES_DIR);
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no shared tunes at " << folder;
    const char* secondsText = std::getenv("RESONOTE_MEASURE_SECONDS");
    // atoi gives 0 for text that is not a number; no play calls are made then, and each song's
    // play peak is 0.
    const int seconds = secondsText ? std::atoi(secondsText) : 60;

    const std::vector<std::filesystem::path> files = engine_runs::sharedTuneFiles();

    Peak init, play;
    std::vector<std::uint32_t> playPeaks;
    int tunes = 0, songs = 0, initsAtBound = 0, playsAtBound = 0;
    long long frames = 0;
    EmuEngine engine;
    // The limits are set very high before any song starts, because a routine cut off at its limit
    // would report the limit and not its real need.
    engine.setInstructionLimits(1'000'000'000, 100'000'000);
    for (const auto& path : files) {
        Tune tune(path.string());
        if (!tune.ok()) continue;
        ++tunes;
        const int count = std::min<int>(tune.info().songCount, 256);
        for (int song = 1; song <= count; ++song) {
            if (!engine.startSong(tune, static_cast<std::uint16_t>(song))) continue;
            ++songs;
            const std::string name = path.filename().string() + " #" + std::to_string(song);
            const RoutineResult& result = engine.initResult();
            if (result.hitLimit()) ++initsAtBound;
            if (result.instructions > init.instructions) init = {result.instructions, name};
            std::uint32_t songPeak = 0;
            // At least one call per second is made even if the engine reports a rate of 0. At 50
            // calls per second the default 60 seconds make 3000 calls.
            const int callCount = seconds * std::max<int>(engine.callsPerSecond(), 1);
            for (int call = 0; call < callCount; ++call) {
                const RoutineResult frame = engine_test::playFrame(engine);
                ++frames;
                songPeak = std::max(songPeak, frame.instructions);
                // Leaving at the first cut-off call counts a song at most once in playsAtBound;
                // its peak already includes that call.
                if (frame.hitLimit()) {
                    ++playsAtBound;
                    break;
                }
            }
            playPeaks.push_back(songPeak);
            if (songPeak > play.instructions) play = {songPeak, name};
        }
    }
    std::sort(playPeaks.begin(), playPeaks.end());
    const auto percentile = [&](double p) {
        // Needs the sorted list. The index is rounded down: with 200 songs, 0.99 * 199 = 197.01
        // picks element 197. An empty list gives 0, which also keeps size() - 1 from wrapping
        // around.
        return playPeaks.empty() ? 0u
                                 : playPeaks[static_cast<std::size_t>(p * static_cast<double>(playPeaks.size() - 1))];
    };
    std::printf("tunes %d, songs %d, play calls %lld (%d s per song)\n", tunes, songs, frames, seconds);
    std::printf("longest init: %u instructions (%s); inits at the bound: %d\n", init.instructions, init.where.c_str(),
                initsAtBound);
    std::printf("longest play call: %u instructions (%s); songs stopped at the bound: %d\n", play.instructions,
                play.where.c_str(), playsAtBound);
    std::printf("per-song peak play call: median %u, 99th percentile %u\n", percentile(0.5), percentile(0.99));
}

}  // namespace
