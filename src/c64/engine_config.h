// EngineConfig: the emulator engine's configuration record, copied in and
// out whole (EmuEngine::readConfig / applyConfig).
#pragma once

#include <cstdint>

namespace resonote {

namespace EngineLimits {
inline constexpr std::uint16_t kMinSampleRate = 4000;
inline constexpr std::uint16_t kMaxSampleRate = 48000;
inline constexpr int kBankSwitchingMemory = 32;  // the only memory model
inline constexpr int kClockPal = 1;
inline constexpr int kClockNtsc = 2;
}  // namespace EngineLimits

struct EngineConfig {
    // Envelope ticks per second of emulated time; the conversion always uses
    // 44100, the output rate its envelope timing was made for.
    std::uint16_t sampleRate = 44100;
    int memoryModel = EngineLimits::kBankSwitchingMemory;
    // Video standard for songs that state none (and for all songs when
    // forceSongSpeed is set): 1 PAL, 2 NTSC.
    int clockStandard = EngineLimits::kClockPal;
    bool forceSongSpeed = false;
    // The pseudo-random state of the raster and timer reads at every song
    // start, so that a song plays the same whatever ran before it.
    std::uint32_t randomSeed = 0;

    bool operator==(const EngineConfig&) const = default;

    static bool validSampleRate(std::uint32_t rate) {
        return rate >= EngineLimits::kMinSampleRate && rate <= EngineLimits::kMaxSampleRate;
    }
    static bool validMemoryModel(int model) { return model == EngineLimits::kBankSwitchingMemory; }
    static bool validClockStandard(int standard) {
        return standard == EngineLimits::kClockPal || standard == EngineLimits::kClockNtsc;
    }
};

}  // namespace resonote
