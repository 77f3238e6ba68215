// PowerPacker decoding speed on the real PP20 file of the shared tunes
// (75,000 crunched bytes, 152,089 decrunched).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tune/powerpacker.h"

using namespace resonote;

namespace {

// Reads the whole file into memory in binary mode. If it can't be opened, the stream yields no
// characters and the result is an empty vector, which both benchmarks take as "not found" and
// skip.
std::vector<std::uint8_t> realFile() {
    const auto path = std::filesystem::path(RESONOTE_SHARED_TUNES_DIR) / "powerpacker" / "test_C1.pp";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is read before the timed loop, so disk access stays out of the result.
void decodeFromMemory(benchmark::State& state) {
    const std::vector<std::uint8_t> file = realFile();
    if (file.empty()) {
        state.SkipWithError("shared tunes not found");
        return;
    }
    // Declared outside the loop because its size is still needed for the byte count afterwards.
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        PowerPackerDecoder decoder;
        benchmark::DoNotOptimize(decoder.decode(file, out));
    }
    // Throughput counts decrunched output, not crunched input: 10 iterations at 152,089 bytes
    // report 1,520,890 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(decodeFromMemory)->Unit(benchmark::kMicrosecond);

// As the loader does it: from a stream, reading the whole file first.
void decodeFromStream(benchmark::State& state) {
    const std::vector<std::uint8_t> file = realFile();
    if (file.empty()) {
        state.SkipWithError("shared tunes not found");
        return;
    }
    // The stream holds its own copy of the bytes, made once before timing starts.
    std::istringstream in(std::string(file.begin(), file.end()), std::ios::binary);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        PowerPackerDecoder decoder;
        benchmark::DoNotOptimize(decoder.decode(in, out));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(decodeFromStream)->Unit(benchmark::kMicrosecond);

}  // namespace
