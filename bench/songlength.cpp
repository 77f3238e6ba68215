// Loading the real HVSC song-length database (50,705 entries) and looking
// up songs in it. Targets: load under 30 ms, one lookup under 2 us.
//
//   bench_songlength         (each benchmark reports the median of 5 runs)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "songlength/md5.h"
#include "songlength/song_lengths.h"
#include "songlength/songlength_database.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

const std::filesystem::path kTunes = RESONOTE_SHARED_TUNES_DIR;
const std::filesystem::path kOldDatabase = kTunes / "songlengths" / "HVSC69_Songlengths.txt";

// Every key of the database, in file order, so lookups hit all over the index.
std::vector<std::string> databaseKeys() {
    std::vector<std::string> keys;
    std::ifstream in(kOldDatabase);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 33 && line[32] == '=') {
            keys.push_back(line.substr(0, 32));
        }
    }
    return keys;
}

void BM_LoadDatabase(benchmark::State& state) {
    if (!std::filesystem::exists(kOldDatabase)) {
        state.SkipWithError("no HVSC song-length database");
        return;
    }
    SonglengthDatabase db;
    for (auto _ : state) {
        if (!db.load(kOldDatabase.string())) {
            state.SkipWithError(db.errorText());
            return;
        }
        benchmark::DoNotOptimize(db.entryCount());
    }
    state.counters["entries"] = static_cast<double>(db.entryCount());
}
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Lookup(benchmark::State& state) {
    if (!std::filesystem::exists(kOldDatabase)) {
        state.SkipWithError("no HVSC song-length database");
        return;
    }
    SonglengthDatabase db;
    db.load(kOldDatabase.string());
    const std::vector<std::string> keys = databaseKeys();
    std::size_t next = 0;
    int seconds = 0;
    for (auto _ : state) {
        // A stride through the keys defeats the caches as real lookups would.
        next = (next + 7919) % keys.size();
        benchmark::DoNotOptimize(db.lookup(keys[next], 1, seconds));
        benchmark::DoNotOptimize(seconds);
    }
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What a view redraw costs: fingerprint (MD5 over the tune's data) and lookup.
void BM_FingerprintAndLookup(benchmark::State& state) {
    const std::filesystem::path tunePath = kTunes / "hvsc69" / "MUSICIANS" / "H" / "Hubbard_Rob" / "Commando.sid";
    if (!std::filesystem::exists(kOldDatabase) || !std::filesystem::exists(tunePath)) {
        state.SkipWithError("no HVSC database or tune");
        return;
    }
    SonglengthDatabase db;
    db.load(kOldDatabase.string());
    Tune tune(tunePath.string());
    for (auto _ : state) {
        const SongLength length = findSongLength(db, tune, 1);
        benchmark::DoNotOptimize(length.seconds);
    }
}
BENCHMARK(BM_FingerprintAndLookup)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
