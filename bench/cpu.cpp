// Emulated 6510 instructions per second of the routine-call path.
//
// The synthetic play routine below does what a music player's play call
// does, only more of it: a loop over the three voices through a JSR, table
// lookups with abs,Y and (zp),Y, additions and shifts on zero-page state,
// read-modify-write, and SID register stores through abs,Y. One call runs
// about 1600 instructions, a busy but realistic play call.
//
// The real-tune benchmarks run the play calls of the project's example tunes
// and of every PSID tune in the shared collection (when present), a hundred
// frames of each song in turn, as a conversion's first pass makes them. The
// single-song one runs one song's play calls without a break, as a long
// conversion of that song makes them (warm caches and branch predictors).
//
//   bench_cpu                 (each benchmark reports the median of 5 runs)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "c64/c64_memory.h"
#include "c64/cpu6510.h"
#include "c64/emu_engine.h"
#include "support/engine_runs.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

void poke(C64Memory& memory, std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) memory.ram()[address++] = byte;
}

void installBusyPlayRoutine(C64Memory& memory) {
    // $1000 play: three voices, then a filter sweep.
    poke(memory, 0x1000,
         {
             0xA2, 0x02,        // LDX #2
             0x20, 0x00, 0x11,  // loop: JSR voice
             0xCA,              // DEX
             0x10, 0xFA,        // BPL loop
             0xA5, 0x20,        // LDA $20
             0x18,              // CLC
             0x69, 0x03,        // ADC #3
             0x85, 0x20,        // STA $20
             0x8D, 0x16, 0xD4,  // STA $D416   filter cutoff
             0xE6, 0x21,        // INC $21
             0x60,              // RTS
         });
    // $1100 voice X: 40 rounds of table work, then the voice's registers.
    poke(memory, 0x1100,
         {
             0xB4, 0x30,        // LDY $30,X
             0xA9, 0x28,        // LDA #40
             0x85, 0x40,        // STA $40
             0xB9, 0x00, 0x12,  // inner: LDA $1200,Y
             0x18,              // CLC
             0x75, 0x50,        // ADC $50,X
             0x95, 0x50,        // STA $50,X
             0xB1, 0x60,        // LDA ($60),Y
             0x49, 0x55,        // EOR #$55
             0x29, 0x7F,        // AND #$7F
             0x15, 0x52,        // ORA $52,X
             0x0A,              // ASL A
             0x76, 0x54,        // ROR $54,X
             0xC8,              // INY
             0xC6, 0x40,        // DEC $40
             0xD0, 0xE8,        // BNE inner
             0x94, 0x30,        // STY $30,X
             0xB5, 0x50,        // LDA $50,X
             0xBC, 0x00, 0x13,  // LDY $1300,X  register base of the voice
             0x99, 0x00, 0xD4,  // STA $D400,Y  frequency low
             0xB5, 0x52,        // LDA $52,X
             0x99, 0x01, 0xD4,  // STA $D401,Y  frequency high
             0xA9, 0x40,        // LDA #$40
             0x99, 0x04, 0xD4,  // STA $D404,Y  gate off ...
             0xA9, 0x41,        // LDA #$41
             0x99, 0x04, 0xD4,  // STA $D404,Y  ... and on: a hard restart
             0x60,              // RTS
         });
    for (unsigned i = 0; i < 256; ++i) memory.ram()[0x1200 + i] = static_cast<std::uint8_t>(i * 7 + 3);
    poke(memory, 0x1300, {0x00, 0x07, 0x0E});
    poke(memory, 0x0060, {0x00, 0x14});  // ($60) -> $1400
    for (unsigned i = 0; i < 256; ++i) memory.ram()[0x1400 + i] = static_cast<std::uint8_t>(i ^ 0xA5);
}

void busyPlayRoutine(benchmark::State& state, bool translated) {
    C64Memory memory;
    memory.clearMemory();
    memory.resetMemory(1);
    installBusyPlayRoutine(memory);
    Cpu6510 cpu(memory);
    cpu.setTranslation(translated);
    if (translated && !cpu.translation()) {
        state.SkipWithError("no translator on this host");
        return;
    }

    std::uint64_t instructions = 0;
    for (auto _ : state) {
        const RoutineResult result = cpu.runRoutine(0x1000, C64Memory::portValueFor(0x1000), 0, 0, 0);
        instructions += result.instructions;
        benchmark::DoNotOptimize(result);
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["instructions/call"] =
        benchmark::Counter(static_cast<double>(instructions) / static_cast<double>(state.iterations()));
}
void BM_BusyPlayRoutine(benchmark::State& state) { busyPlayRoutine(state, false); }
BENCHMARK(BM_BusyPlayRoutine)->Repetitions(5)->DisplayAggregatesOnly(true);
// The same with the routine calls translated into host code.
void BM_BusyPlayRoutineTranslated(benchmark::State& state) { busyPlayRoutine(state, true); }
BENCHMARK(BM_BusyPlayRoutineTranslated)->Repetitions(5)->DisplayAggregatesOnly(true);

// A routine that never returns, stopped by the instruction limit: the cost
// of a runaway tune per call.
void BM_RunawayRoutineToLimit(benchmark::State& state) {
    C64Memory memory;
    memory.clearMemory();
    memory.resetMemory(1);
    // loop: INC $D020; LDA $1200,X; INX; BNE loop; JMP loop
    poke(memory, 0x1000, {0xEE, 0x20, 0xD0, 0xBD, 0x00, 0x12, 0xE8, 0xD0, 0xF7, 0x4C, 0x00, 0x10});
    Cpu6510 cpu(memory);
    cpu.setInstructionLimit(1'000'000);
    cpu.setTranslation(false);

    std::uint64_t instructions = 0;
    for (auto _ : state) {
        const RoutineResult result = cpu.runRoutine(0x1000, 7, 0, 0, 0);
        instructions += result.instructions;
        benchmark::DoNotOptimize(result);
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunawayRoutineToLimit)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// One started song and how to call its play routine.
struct StartedSong {
    std::unique_ptr<Tune> tune;
    std::unique_ptr<EmuEngine> engine;
    std::uint16_t playAddress = 0;
    std::uint8_t playPort = 0;

    void selectEntry() {
        const EmuEngine::PlayEntry entry = engine->playEntry();
        playAddress = entry.address;
        playPort = entry.port;
    }
};

std::vector<StartedSong> startSongs(const std::vector<std::filesystem::path>& files, bool translated) {
    std::vector<StartedSong> songs;
    for (const auto& file : files) {
        StartedSong song;
        song.tune = std::make_unique<Tune>();
        if (!song.tune->open(file.string())) continue;
        song.engine = std::make_unique<EmuEngine>();
        song.engine->cpu().setTranslation(translated);
        if (!song.engine->ready() || !song.engine->startSong(*song.tune, 0)) continue;
        song.selectEntry();
        songs.push_back(std::move(song));
    }
    return songs;
}

std::vector<std::filesystem::path> sidFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".sid") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void runPlayCalls(benchmark::State& state, std::vector<StartedSong>& songs) {
    if (songs.empty()) {
        state.SkipWithError("no tunes found");
        return;
    }
    constexpr int kFramesPerSong = 100;
    std::uint64_t instructions = 0;
    std::uint64_t calls = 0;
    for (auto _ : state) {
        for (StartedSong& song : songs) {
            for (int frame = 0; frame < kFramesPerSong; ++frame) {
                if (song.engine->songStart().placement.playAddress == 0) song.selectEntry();
                const RoutineResult result = song.engine->runRoutine(song.playAddress, song.playPort, 0, 0, 0);
                instructions += result.instructions;
                benchmark::DoNotOptimize(result);
            }
            calls += kFramesPerSong;
        }
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["instructions/call"] =
        benchmark::Counter(static_cast<double>(instructions) / static_cast<double>(calls));
    state.counters["songs"] = benchmark::Counter(static_cast<double>(songs.size()));
}

void BM_ExampleTunePlayCalls(benchmark::State& state) {
    static std::vector<StartedSong> songs = startSongs(sidFilesIn(RESONOTE_EXAMPLES_DIR), false);
    runPlayCalls(state, songs);
}
BENCHMARK(BM_ExampleTunePlayCalls)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_SharedTunePlayCalls(benchmark::State& state) {
    static std::vector<StartedSong> songs = startSongs(sidFilesIn(RESONOTE_SHARED_TUNES_DIR), false);
    runPlayCalls(state, songs);
}
BENCHMARK(BM_SharedTunePlayCalls)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_SharedTunePlayCallsTranslated(benchmark::State& state) {
    static std::vector<StartedSong> songs = startSongs(sidFilesIn(RESONOTE_SHARED_TUNES_DIR), true);
    runPlayCalls(state, songs);
}
BENCHMARK(BM_SharedTunePlayCallsTranslated)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

std::vector<StartedSong> startRastan(bool translated) {
    std::vector<StartedSong> started;
    StartedSong song;
    song.tune = std::make_unique<Tune>();
    song.engine = std::make_unique<EmuEngine>();
    song.engine->cpu().setTranslation(translated);
    const std::filesystem::path file =
        std::filesystem::path(RESONOTE_SHARED_TUNES_DIR) / "hvsc69/MUSICIANS/G/Galway_Martin/Rastan.sid";
    if (song.tune->open(file.string()) && song.engine->ready() && song.engine->startSong(*song.tune, 3)) {
        song.selectEntry();
        started.push_back(std::move(song));
    }
    return started;
}

// Rastan (Martin Galway), song 3: 180 s of PAL frames per iteration.
void singleSongPlayCalls(benchmark::State& state, std::vector<StartedSong>& songs) {
    if (songs.empty()) {
        state.SkipWithError("no tunes found");
        return;
    }
    constexpr int kFrames = 180 * 50;
    StartedSong& song = songs.front();
    std::uint64_t instructions = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            const RoutineResult result = song.engine->runRoutine(song.playAddress, song.playPort, 0, 0, 0);
            instructions += result.instructions;
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["instructions/call"] =
        benchmark::Counter(static_cast<double>(instructions) / (static_cast<double>(state.iterations()) * kFrames));
}
void BM_SingleSongPlayCalls(benchmark::State& state) {
    static std::vector<StartedSong> songs = startRastan(false);
    singleSongPlayCalls(state, songs);
}
BENCHMARK(BM_SingleSongPlayCalls)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
void BM_SingleSongPlayCallsTranslated(benchmark::State& state) {
    static std::vector<StartedSong> songs = startRastan(true);
    singleSongPlayCalls(state, songs);
}
BENCHMARK(BM_SingleSongPlayCallsTranslated)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
