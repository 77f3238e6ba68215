// The engine over real tunes of the shared collection (skipped when it is
// not there), and over random bytes run as code.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "c64/emu_engine.h"
#include "engine_test_support.h"

using namespace resonote;

namespace {

using namespace engine_test;

TEST(EngineRealTunes, everyDefaultSongStartsAndPlaysWithinTheBounds) {
    const std::vector<std::filesystem::path> paths = engine_runs::sharedTuneFiles(engine_runs::SharedTunes::psidAndMus);
    if (paths.empty()) GTEST_SKIP() << "no shared tunes at " << RESONOTE_SHARED_TUNES_DIR;
    EmuEngine engine;
    int started = 0;
    for (const auto& path : paths) {
        Tune tune(path.string());
        if (!tune.ok()) continue;  // formats this program does not read (2SID/3SID, v3+ headers)
        SCOPED_TRACE(path.string());
        ASSERT_TRUE(engine.startSong(tune, 0)) << tune.statusText();
        ++started;
        EXPECT_FALSE(engine.initResult().hitLimit());
        EXPECT_GE(engine.callsPerSecond(), 1);
        // Three seconds of play calls.
        const int calls = 3 * engine.callsPerSecond();
        for (int call = 0; call < calls; ++call) ASSERT_FALSE(playFrame(engine).hitLimit()) << "call " << call;
    }
    EXPECT_GT(started, 400);
}

TEST(EngineBadInput, randomBytesRunAsCodeAlwaysEnd) {
    // Whatever the code, every call ends within its bound and stays inside
    // the emulated memory (the sanitizer build checks the second part).
    std::mt19937 random(2026);
    EmuEngine engine;
    engine.setInstructionLimits(20000, 20000);
    for (int round = 0; round < 150; ++round) {
        PsidLayout layout;
        layout.load = static_cast<std::uint16_t>(random());
        layout.init = static_cast<std::uint16_t>(layout.load + random() % 64);
        layout.play = (round % 5 == 0) ? 0 : static_cast<std::uint16_t>(random());
        layout.speedBits = static_cast<std::uint32_t>(random());
        layout.flags = static_cast<std::uint8_t>(random());
        layout.data.resize(1 + random() % 3000);
        for (auto& byte : layout.data) byte = static_cast<std::uint8_t>(random());
        auto tune = loadTune(layout, "random");
        ASSERT_TRUE(tune->ok()) << tune->statusText();
        ASSERT_TRUE(engine.startSong(*tune, 1));
        EXPECT_LE(engine.initResult().instructions, 20000u);
        for (int frame = 0; frame < 5; ++frame) EXPECT_LE(playFrame(engine).instructions, 20000u);
    }
}

}  // namespace
