// Emulated instructions per second of whole play calls through the engine:
// the example tunes, and the real tunes of the shared collection when it is
// there (RESONOTE_SHARED_TUNES_DIR). Each benchmark makes the conversion's
// play calls (entry choice, runRoutine, CIA re-timing) and counts the
// instructions the calls executed, so items_per_second is instructions per
// second.
//
//   bench_engine --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "c64/emu_engine.h"
#include "support/engine_runs.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

using engine_runs::playFrame;

// Plays `frames` frames of each tune's default song per iteration, starting
// each song afresh, and reports instructions per second.
void playTunes(benchmark::State& state, const std::vector<std::string>& paths, int frames) {
    std::vector<std::unique_ptr<Tune>> tunes;
    for (const std::string& path : paths) {
        auto tune = std::make_unique<Tune>(path);
        if (tune->ok()) tunes.push_back(std::move(tune));
    }
    if (tunes.empty()) {
        state.SkipWithError("no tunes found");
        return;
    }
    EmuEngine engine;
    std::int64_t instructions = 0;
    for (auto _ : state) {
        for (auto& tune : tunes) {
            state.PauseTiming();
            const bool started = engine.startSong(*tune, 0).has_value();
            state.ResumeTiming();
            if (!started) continue;
            for (int frame = 0; frame < frames; ++frame) instructions += playFrame(engine).instructions;
        }
    }
    state.SetItemsProcessed(instructions);
    state.counters["tunes"] = static_cast<double>(tunes.size());
}

std::string example(const char* name) { return std::string(RESONOTE_EXAMPLES_DIR) + "/" + name + ".sid"; }

void BM_PlayCallsDemo(benchmark::State& state) { playTunes(state, {example("demo")}, 1500); }
void BM_PlayCallsExamples(benchmark::State& state) {
    playTunes(state, {example("demo"), example("demo_cia"), example("irq"), example("ntsc"), example("songs")}, 1500);
}

std::vector<std::string> sharedPsidFiles() {
    std::vector<std::string> paths;
    for (const std::filesystem::path& path : engine_runs::sharedTuneFiles()) paths.push_back(path.string());
    return paths;
}

void BM_PlayCallsRealTunes(benchmark::State& state) {
    static const std::vector<std::string> paths = sharedPsidFiles();
    if (paths.empty()) {
        state.SkipWithError("no shared tunes (RESONOTE_SHARED_TUNES_DIR)");
        return;
    }
    playTunes(state, paths, 500);
}

BENCHMARK(BM_PlayCallsDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayCallsExamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayCallsRealTunes)->Unit(benchmark::kMillisecond);

}  // namespace
