// Small PSID tunes built in a test, the example tunes, and a frame step
// like the conversion's (shared with the benchmarks), for the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "c64/emu_engine.h"
#include "support/engine_runs.h"
#include "tune/tune.h"

namespace engine_test {

inline constexpr std::uint8_t kFlagsPal = 0x14;
inline constexpr std::uint8_t kFlagsNtsc = 0x18;

struct PsidSpec {
    std::uint16_t load = 0x1000;
    std::uint16_t init = 0x1000;
    std::uint16_t play = 0x1001;
    std::uint16_t songs = 1;
    std::uint16_t startSong = 1;
    std::uint32_t speedBits = 0;
    std::uint8_t flags = kFlagsPal;
    std::vector<std::uint8_t> data = {0x60, 0x60};  // init: RTS, play: RTS
};

inline std::vector<std::uint8_t> psidBytes(const PsidSpec& spec)
{
    std::vector<std::uint8_t> file(124 + spec.data.size(), 0);
    const auto be16 = [&](std::size_t at, std::uint16_t v) {
        file[at] = static_cast<std::uint8_t>(v >> 8);
        file[at + 1] = static_cast<std::uint8_t>(v);
    };
    file[0] = 'P', file[1] = 'S', file[2] = 'I', file[3] = 'D';
    be16(4, 2);
    be16(6, 124);
    be16(8, spec.load);
    be16(10, spec.init);
    be16(12, spec.play);
    be16(14, spec.songs);
    be16(16, spec.startSong);
    be16(18, static_cast<std::uint16_t>(spec.speedBits >> 16));
    be16(20, static_cast<std::uint16_t>(spec.speedBits));
    file[119] = spec.flags;
    std::copy(spec.data.begin(), spec.data.end(), file.begin() + 124);
    return file;
}

// Writes the file into the test's temporary folder and loads it.
inline std::unique_ptr<Tune> loadTune(const std::vector<std::uint8_t>& file, const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / ("resonote_engine_" + name + ".sid");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    auto tune = std::make_unique<Tune>(path.string());
    std::filesystem::remove(path);
    return tune;
}

inline std::unique_ptr<Tune> loadTune(const PsidSpec& spec, const std::string& name)
{
    return loadTune(psidBytes(spec), name);
}

inline std::string examplePath(const std::string& name)
{
    return std::string(RESONOTE_EXAMPLES_DIR) + "/" + name + ".sid";
}

using engine_runs::playFrame;

}  // namespace engine_test
