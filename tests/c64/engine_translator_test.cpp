// Every song of every shared tune (skipped when the folder is missing), run
// by two engines, one interpreting and one translating its routine calls:
// after the init call and after every play call both machines must be the
// same. Each song is started twice on the same engines, so the second start
// finds translated code from the first and the memory rewritten beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "c64/emu_engine.h"
#include "c64/routine_translator.h"
#include "engine_test_support.h"
#include "translator_compare.h"

using namespace resonote;

namespace {

using namespace engine_test;

// Drives an interpreting and a translating engine in lock step and stops at the first difference,
// since a failed assert returns from the test. A new pair of engines is made for each tune file
// and kept through its songs, so code translated for one song is still around when the next one is
// loaded. The translator's counters are summed over the files and only printed; the one
// expectation on totals is the number of song starts compared.
constexpr int kFrames = 300;

TEST(EngineTranslator, everySharedSongPlaysAsInterpreted) {
    if (!RoutineTranslator::available()) GTEST_SKIP() << "no translator on this host";
    const std::vector<std::filesystem::path> paths = engine_runs::sharedTuneFiles(engine_runs::SharedTunes::psidAndMus);
    if (paths.empty()) GTEST_SKIP() << "no shared tunes at " << RESONOTE_SHARED_TUNES_DIR;
    int songs = 0;
    TranslatorStats total;
    std::uint64_t calls = 0;
    std::uint64_t instructions = 0;
    for (const auto& path : paths) {
        Tune tune(path.string());
        // A file that does not load is passed over without a failure; the count checked at the end
        // keeps this from emptying the test unnoticed.
        if (!tune.ok()) continue;
        SCOPED_TRACE(path.string());
        EmuEngine interpreted;
        EmuEngine translated;
        interpreted.cpu().setTranslation(false);
        translated.cpu().setTranslation(true);
        // If translation stayed off, both engines would interpret and the comparisons would hold
        // without testing anything. The translator is also dereferenced below.
        ASSERT_TRUE(translated.cpu().translation());
        // At most 8 songs, each with two starts of 300 frames, bound a file at 8 * 2 * 300 = 4800
        // play calls per engine.
        const int songCount = std::min<int>(tune.info().songCount, 8);
        for (int song = 1; song <= songCount; ++song) {
            for (int start = 0; start < 2; ++start) {
                const bool iStarted = interpreted.startSong(tune, static_cast<std::uint16_t>(song)).has_value();
                const bool tStarted = translated.startSong(tune, static_cast<std::uint16_t>(song)).has_value();
                // The engines must agree on whether the song starts at all; a start that both
                // refuse is then skipped and not counted.
                ASSERT_EQ(iStarted, tStarted);
                if (!iStarted) continue;
                ASSERT_TRUE(sameCallOutcome(interpreted.memory(), interpreted.cpu(), interpreted.initResult(),
                                            translated.memory(), translated.cpu(), translated.initResult()))
                    << "init of song " << song;
                for (int frame = 0; frame < kFrames; ++frame) {
                    const RoutineResult ir = playFrame(interpreted);
                    const RoutineResult tr = playFrame(translated);
                    ++calls;
                    instructions += tr.instructions;
                    // Comparing after each frame names the first one that differs, before the
                    // difference spreads through later frames.
                    ASSERT_TRUE(sameCallOutcome(interpreted.memory(), interpreted.cpu(), ir, translated.memory(),
                                                translated.cpu(), tr))
                        << "song " << song << " start " << start << " frame " << frame;
                }
                // Counts starts, not songs: a song whose two starts both succeed adds 2.
                ++songs;
            }
        }
        // Read once, after the file's last song and before the engine is destroyed at the end of
        // this pass. The engine is new for each file, so adding its counters to the total counts
        // nothing twice.
        const TranslatorStats& st = translated.cpu().translator()->stats();
        total.blocksTranslated += st.blocksTranslated;
        total.steppedInstructions += st.steppedInstructions;
        total.codeWriteExits += st.codeWriteExits;
        total.invalidatedBlocks += st.invalidatedBlocks;
        total.outsideChanges += st.outsideChanges;
        total.liveOperands += st.liveOperands;
        total.flushes += st.flushes;
        total.revivedBlocks += st.revivedBlocks;
        total.opcodeWrites += st.opcodeWrites;
        // Any value of the variable, even an empty one, turns on the line per file.
        if (std::getenv("RESONOTE_TRANSLATOR_STATS") != nullptr)
            std::printf(
                "%s: blocks %llu stepped %llu codeWriteExits %llu invalidated %llu outside %llu live %llu opcode "
                "%llu bytes %llu instr %llu\n",
                path.filename().string().c_str(), (unsigned long long)st.blocksTranslated,
                (unsigned long long)st.steppedInstructions, (unsigned long long)st.codeWriteExits,
                (unsigned long long)st.invalidatedBlocks, (unsigned long long)st.outsideChanges,
                (unsigned long long)st.liveOperands, (unsigned long long)st.opcodeWrites,
                (unsigned long long)st.codeBytes, (unsigned long long)st.translatedInstructions);
    }
    std::printf("%llu play calls, %llu instructions\n", (unsigned long long)calls, (unsigned long long)instructions);
    std::printf(
        "translator over the shared songs: blocks %llu, stepped instructions %llu, code-write exits %llu, "
        "invalidated blocks %llu (%llu by opcode writes), revived %llu, outside changes %llu, live operands %llu, "
        "flushes %llu\n",
        (unsigned long long)total.blocksTranslated, (unsigned long long)total.steppedInstructions,
        (unsigned long long)total.codeWriteExits, (unsigned long long)total.invalidatedBlocks,
        (unsigned long long)total.opcodeWrites, (unsigned long long)total.revivedBlocks,
        (unsigned long long)total.outsideChanges, (unsigned long long)total.liveOperands,
        (unsigned long long)total.flushes);
    // A song adds at most 2, so more than 400 means that at least 201 songs were run.
    EXPECT_GT(songs, 400);
}

}  // namespace
