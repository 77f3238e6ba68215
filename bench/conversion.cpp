// A whole conversion into a text dump: 180 seconds of a real 50 Hz tune
// (Rob Hubbard's Commando from the shared collection) and of the example
// tune, with the envelope followed (the default). Two RSID tunes run the
// same 180 seconds on machine time: Dark Castle (one timer interrupt per
// frame) and Great Giana Sisters (the same plus about 6,000 sample NMIs a
// second); their first pass against Commando's is the cost of machine time
// per emulated second against play calls. Hope (three SIDs, nine voices)
// runs the multi-SID path. Besides the time of the
// whole conversion the counters give the first pass (emulation and note
// tracking) and the rest (channel assignment, replay with the envelope
// generators, the text writer) apart, measured through the progress sink:
// the first pass ends with the update for the last second of music.
//
//   build*/bin/bench_conversion --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "core/converter.h"
#include "tune/tune.h"

using namespace resonote;

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the first pass ends and when the run is done.
class PassTimer final : public ProgressSink {
public:
    explicit PassTimer(int seconds) : seconds_(seconds) {}
    void setTotal(int) override { start = Clock::now(); }
    void update(int value) override {
        if (value == seconds_) firstPassEnd = Clock::now();
    }
    void done() override { end = Clock::now(); }

    Clock::time_point start, firstPassEnd, end;

private:
    int seconds_;
};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void convertTextDump(benchmark::State& state, const std::string& path, bool checkEnvelope) {
    Tune tune;
    if (!tune.open(path)) {
        state.SkipWithError(("cannot load " + path).c_str());
        return;
    }
    constexpr int kSeconds = 180;
    ConversionSettings settings;
    settings.outputKind = ConversionSettings::kTextOutput;
    settings.seconds = kSeconds;
    settings.checkEnvelope = checkEnvelope;
    const std::string output = (std::filesystem::temp_directory_path() / "resonote_bench_dump.txt").string();
    double firstPass = 0, rest = 0;
    for (auto _ : state) {
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        PassTimer timer(kSeconds);
        converter.run(output, true, &timer);
        firstPass += milliseconds(timer.firstPassEnd - timer.start);
        rest += milliseconds(timer.end - timer.firstPassEnd);
    }
    state.counters["first_pass_ms"] = benchmark::Counter(firstPass, benchmark::Counter::kAvgIterations);
    state.counters["second_pass_ms"] = benchmark::Counter(rest, benchmark::Counter::kAvgIterations);
    std::filesystem::remove(output);
}

const std::string kRealTune = std::string(RESONOTE_SHARED_TUNES_DIR) + "/hvsc69/MUSICIANS/H/Hubbard_Rob/Commando.sid";
const std::string kRsidTune =
    std::string(RESONOTE_SHARED_TUNES_DIR) + "/hvsc69/MUSICIANS/W/Whittaker_David/Dark_Castle.sid";
const std::string kRsidDigiTune =
    std::string(RESONOTE_SHARED_TUNES_DIR) + "/hvsc69/MUSICIANS/H/Huelsbeck_Chris/Great_Giana_Sisters.sid";
const std::string kExampleTune = std::string(RESONOTE_EXAMPLES_DIR) + "/demo.sid";
// Three SIDs, nine voices: the multi-SID path of capture, replay and writer.
const std::string kThreeSidTune = std::string(RESONOTE_SHARED_TUNES_DIR) + "/vice_testprogs/vsid/tunes/Hope_3SID.sid";

void BM_Commando180s(benchmark::State& state) { convertTextDump(state, kRealTune, true); }
void BM_Commando180sNoEnvelope(benchmark::State& state) { convertTextDump(state, kRealTune, false); }
void BM_ExampleDemo180s(benchmark::State& state) { convertTextDump(state, kExampleTune, true); }
void BM_RsidDarkCastle180s(benchmark::State& state) { convertTextDump(state, kRsidTune, true); }
void BM_RsidGianaSisters180s(benchmark::State& state) { convertTextDump(state, kRsidDigiTune, true); }
void BM_ThreeSidHope180s(benchmark::State& state) { convertTextDump(state, kThreeSidTune, true); }

}  // namespace

BENCHMARK(BM_Commando180s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commando180sNoEnvelope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExampleDemo180s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsidDarkCastle180s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsidGianaSisters180s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeSidHope180s)->Unit(benchmark::kMillisecond);
