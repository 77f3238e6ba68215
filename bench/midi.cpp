// A whole 180-second MIDI conversion of a real 50 Hz PAL tune with the
// default options, and the MIDI writer's share of it.
//
//   bench_midi --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
//              --benchmark_enable_random_interleaving=true
//
// Interleaving matters on a shared machine: the first two differ only by the
// writer, and a change of load between them would be taken for its cost.
// The output goes to $TMPDIR; on a disk, replacing the previous iteration's
// file can add I/O waits to the wall time (compare the CPU column).
//
// BM_MidiConversion   the conversion as `resonote convert` runs it: both
//                     passes, the writer and the file.
// BM_NullConversion   the same conversion into a writer that does nothing:
//                     what the emulation, capture, analysis and replay cost.
// BM_MidiWriterOnly   the writer alone: the calls the replay made in one
//                     conversion, recorded once, played into a new MidiWriter
//                     that writes its file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "c64/voice_state.h"
#include "core/converter.h"
#include "tune/tune.h"
#include "writers/midi_writer.h"
#include "writers/output_writer.h"
#include "writers/sound_record.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;

// Rob Hubbard's Commando: a PAL tune called 50 times a second, busy on all
// three voices for the whole three minutes.
const fs::path kTune = fs::path(RESONOTE_SHARED_TUNES_DIR) / "hvsc69/MUSICIANS/H/Hubbard_Rob/Commando.sid";
const fs::path kOutput = fs::temp_directory_path() / ("resonote_bench_midi_" + std::to_string(getpid()) + ".mid");

ConversionSettings benchSettings() {
    ConversionSettings settings;  // the defaults of a fresh user profile
    settings.seconds = 180;
    return settings;
}

class NullWriter final : public OutputWriter {
public:
    using OutputWriter::OutputWriter;
    bool openFile(const std::string&, const std::string&) override { return true; }
    bool finish() override { return true; }
    std::string reportText() const override { return {}; }
    void beginFrame() override {}
    void setFilter(int, int, int, int, int) override {}
    void setSound(int, int, const SoundRecord&, bool) override {}
    void endFrame() override {}
    void gateHeld(const VoiceValues&, int) override {}
    void gateOn(const VoiceValues&, int) override {}
    void gateOff(const VoiceValues&, int) override {}
    void noteOn(int, int, int, int, std::uint32_t) override {}
    void noteOff(int, const char*, int) override {}
    void envelopeLevel(int, int) override {}
    void envelopeUpdate(const VoiceValues&, int) override {}
};

// One replay call as the MIDI writer received it.
struct Call {
    enum Kind : std::uint8_t { BeginFrame, EnvelopeUpdate, SetFilter, SetSound, GateOn, GateHeld, GateOff, EndFrame };
    Kind kind;
    int voice;
    int sound;
    std::uint32_t seconds;
    std::uint32_t microseconds;
    VoiceValues state;
    bool noiseNote = false;
};

class RecordingWriter final : public OutputWriter {
public:
    RecordingWriter(const ConversionClock& clock, std::vector<Call>& calls, std::vector<SoundRecord>& sounds)
        : OutputWriter(clock), calls_(calls), sounds_(sounds) {}
    bool openFile(const std::string&, const std::string&) override { return true; }
    bool finish() override { return true; }
    std::string reportText() const override { return {}; }
    void beginFrame() override { record(Call::BeginFrame, 0, {}); }
    void setFilter(int, int, int, int, int) override { record(Call::SetFilter, 0, {}); }
    // Index -1 announces a note that never selected a waveform; it has no
    // record to keep.
    void setSound(int voice, int index, const SoundRecord& sound, bool noiseNote) override {
        if (index >= 0) {
            if (static_cast<std::size_t>(index) >= sounds_.size()) sounds_.resize(static_cast<std::size_t>(index) + 1);
            sounds_[static_cast<std::size_t>(index)] = sound;
        }
        record(Call::SetSound, voice, {}, index);
        calls_.back().noiseNote = noiseNote;
    }
    void endFrame() override { record(Call::EndFrame, 0, {}); }
    void gateHeld(const VoiceValues& s, int voice) override { record(Call::GateHeld, voice, s); }
    void gateOn(const VoiceValues& s, int voice) override { record(Call::GateOn, voice, s); }
    void gateOff(const VoiceValues& s, int voice) override { record(Call::GateOff, voice, s); }
    void noteOn(int, int, int, int, std::uint32_t) override {}
    void noteOff(int, const char*, int) override {}
    void envelopeLevel(int, int) override {}
    void envelopeUpdate(const VoiceValues& s, int voice) override { record(Call::EnvelopeUpdate, voice, s); }

private:
    void record(Call::Kind kind, int voice, const VoiceValues& state, int sound = -1) {
        calls_.push_back({kind, voice, sound, clock_.wholeSeconds(), clock_.microseconds, state});
    }
    std::vector<Call>& calls_;
    std::vector<SoundRecord>& sounds_;
};

bool haveTune(benchmark::State& state) {
    if (fs::exists(kTune)) return true;
    state.SkipWithError(("tune not found: " + kTune.string()).c_str());
    return false;
}

void runConversion(benchmark::State& state, const BackEnd::Converter::WriterFactory& factory) {
    if (!haveTune(state)) return;
    Tune tune(kTune.string());
    std::size_t events = 0;
    for (auto _ : state) {
        BackEnd::Converter converter;
        if (factory) converter.setWriterFactory(factory);
        converter.configure(benchSettings());
        converter.initSong(tune, 0);
        converter.run(kOutput.string(), true);
        if (auto* midi = dynamic_cast<MidiWriter*>(converter.writer())) events = midi->events().size();
        state.counters["frames"] = static_cast<double>(converter.frameCount());
    }
    if (events) state.counters["events"] = static_cast<double>(events);
    fs::remove(kOutput);
}

void BM_MidiConversion(benchmark::State& state) { runConversion(state, nullptr); }

void BM_NullConversion(benchmark::State& state) {
    runConversion(state, [](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
        return std::make_unique<NullWriter>(clock);
    });
}

void BM_MidiWriterOnly(benchmark::State& state) {
    if (!haveTune(state)) return;
    Tune tune(kTune.string());
    std::vector<Call> calls;
    std::vector<SoundRecord> sounds;
    BackEnd::Converter converter;
    converter.setWriterFactory([&](const ConversionSettings&, const ChannelTable&, const ConversionClock& clock) {
        return std::make_unique<RecordingWriter>(clock, calls, sounds);
    });
    const ConversionSettings settings = benchSettings();
    converter.configure(settings);
    converter.initSong(tune, 0);
    converter.run(kOutput.string(), true);
    const ChannelTable& table = converter.channelTable();

    std::size_t events = 0;
    for (auto _ : state) {
        ConversionClock clock;
        MidiWriter writer(settings, table, clock);
        writer.openFile(kOutput.string(), "Commando");
        for (const Call& call : calls) {
            clock.setTime(call.seconds, call.microseconds);
            switch (call.kind) {
            case Call::BeginFrame: writer.beginFrame(); break;
            case Call::EnvelopeUpdate: writer.envelopeUpdate(call.state, call.voice); break;
            case Call::SetFilter: writer.setFilter(0, 0, 0, 0, 0); break;
            case Call::SetSound:
                writer.setSound(call.voice, call.sound,
                                call.sound < 0 ? SoundRecord{} : sounds[static_cast<std::size_t>(call.sound)],
                                call.noiseNote);
                break;
            case Call::GateOn: writer.gateOn(call.state, call.voice); break;
            case Call::GateHeld: writer.gateHeld(call.state, call.voice); break;
            case Call::GateOff: writer.gateOff(call.state, call.voice); break;
            case Call::EndFrame: writer.endFrame(); break;
            }
        }
        writer.finish();
        events = writer.events().size();
    }
    state.counters["calls"] = static_cast<double>(calls.size());
    state.counters["events"] = static_cast<double>(events);
    fs::remove(kOutput);
}

}  // namespace

BENCHMARK(BM_MidiConversion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullConversion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiWriterOnly)->Unit(benchmark::kMillisecond);
