// Small PSID tunes built in a test, the example tunes, and a frame step
// like the conversion's (shared with the benchmarks), for the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "c64/emu_engine.h"
#include "support/engine_runs.h"
#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace engine_test {

inline constexpr std::uint8_t kFlagsPal = 0x14;
inline constexpr std::uint8_t kFlagsNtsc = 0x18;

struct PsidLayout {
    std::uint16_t load = 0x1000;
    std::uint16_t init = 0x1000;
    std::uint16_t play = 0x1001;
    std::uint16_t songs = 1;
    std::uint16_t startSong = 1;
    std::uint32_t speedBits = 0;
    std::uint8_t flags = kFlagsPal;
    std::vector<std::uint8_t> data = {0x60, 0x60};  // init: RTS, play: RTS
};

// The layout as a whole PSID v2 file, with empty texts and no relocation
// information.
inline std::vector<std::uint8_t> psidBytes(const PsidLayout& layout) {
    fixtures::PsidFields fields;
    fields.loadAddress = layout.load;
    fields.initAddress = layout.init;
    fields.playAddress = layout.play;
    fields.songs = layout.songs;
    fields.startSong = layout.startSong;
    fields.speed = layout.speedBits;
    fields.name = fields.author = fields.copyright = "";
    fields.flags = layout.flags;
    fields.relocStartPage = fields.relocPageCount = 0;
    fields.reserved = 0;
    return fixtures::psidFile(fields, layout.data);
}

// Writes the file into a scratch folder of the test's own and loads it.
inline std::unique_ptr<Tune> loadTune(const std::vector<std::uint8_t>& file, const std::string& name) {
    const fixtures::ScratchFolder folder;
    return std::make_unique<Tune>(folder.write(name + ".sid", file));
}

inline std::unique_ptr<Tune> loadTune(const PsidLayout& layout, const std::string& name) {
    return loadTune(psidBytes(layout), name);
}

inline std::string examplePath(const std::string& name) {
    return std::string(RESONOTE_EXAMPLES_DIR) + "/" + name + ".sid";
}

using engine_runs::playFrame;

}  // namespace engine_test
