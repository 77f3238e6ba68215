// Envelope generator speed: ticks per second, one tick at a time through the
// voice's step (as the replay's per-tick loop calls it) and a frame at a time
// (advanceEnvelope). The voices get a new request every frame, as in a
// replay of busy music: notes start and stop, registers change.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "c64/envelope_generator.h"

using namespace resonote;

namespace {

struct FrameRequest {
    std::uint8_t code;  // without the state: 0xFF = go on in the current state
    std::uint8_t attackDecay;
    std::uint8_t sustainRelease;
};

std::vector<FrameRequest> requests(std::size_t frames) {
    std::mt19937 random(12345);
    std::vector<FrameRequest> list;
    for (std::size_t i = 0; i < frames; ++i) {
        const unsigned event = random() % 8;
        FrameRequest r{0xFF, static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
        if (event == 0)
            r.code = EnvelopeState::kStartAttack;
        else if (event == 1)
            r.code = EnvelopeState::kStartRelease;
        list.push_back(r);
    }
    return list;
}

void applyRequest(VoiceState& voice, const FrameRequest& r) {
    unsigned code = r.code == 0xFF ? voice.envelopeState : r.code;
    if (r.code != 0xFF) {
        voice.attackDecay = r.attackDecay;
        voice.sustainRelease = r.sustainRelease;
        code |= EnvelopeState::kParametersChanged;
    }
    voice.sustainLevel = static_cast<std::uint8_t>(17 * (voice.sustainRelease >> 4));
    voice.envelopeStep = envelopeOpFor(code);
    voice.envelopeState = static_cast<std::uint8_t>(code & 0xDE);
}

constexpr std::uint32_t kTicksPerFrame = 882;

template <bool batched>
void runFrames(benchmark::State& state) {
    const EnvelopeTables tables = EnvelopeTables::forSampleRate(44100);
    const std::vector<FrameRequest> list = requests(4096);
    std::array<VoiceState, 3> voices = {VoiceState::silent(0), VoiceState::silent(1), VoiceState::silent(2)};
    std::size_t frame = 0;
    for (auto _ : state) {
        for (std::size_t v = 0; v < voices.size(); ++v) applyRequest(voices[v], list[(frame + 1365 * v) % list.size()]);
        if constexpr (batched) {
            for (VoiceState& voice : voices) advanceEnvelope(voice, tables, kTicksPerFrame);
        } else {
            for (std::uint32_t tick = 0; tick < kTicksPerFrame; ++tick) {
                tickEnvelope(voices[0], tables);
                tickEnvelope(voices[1], tables);
                tickEnvelope(voices[2], tables);
            }
        }
        benchmark::DoNotOptimize(voices);
        ++frame;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTicksPerFrame * 3);
}

void BM_EnvelopeTickByTick(benchmark::State& state) { runFrames<false>(state); }
void BM_EnvelopeFrameAtOnce(benchmark::State& state) { runFrames<true>(state); }

BENCHMARK(BM_EnvelopeTickByTick);
BENCHMARK(BM_EnvelopeFrameAtOnce);

void BM_EnvelopeTableBuild(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(EnvelopeTables::forSampleRate(44100));
}
BENCHMARK(BM_EnvelopeTableBuild);

}  // namespace
