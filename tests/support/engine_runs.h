// What the engine tests and the benchmarks share: the list of real tunes in
// the shared collection, and play calls made as the conversion makes them.
// Header-only and free of GoogleTest, so benchmark programs can use it too.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "c64/emu_engine.h"
#include "tune/tune.h"

using namespace resonote;

namespace engine_runs {

enum class SharedTunes { psid, psidAndMus };

// Every file of the shared tune folder (RESONOTE_SHARED_TUNES_DIR) that
// starts with the PSID magic, whatever its name, and with psidAndMus also
// every Sidplayer .mus file; sorted, and empty when the folder is not there.
inline std::vector<std::filesystem::path> sharedTuneFiles(SharedTunes kinds = SharedTunes::psid) {
    std::vector<std::filesystem::path> paths;
    const std::filesystem::path folder(RESONOTE_SHARED_TUNES_DIR);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::ifstream in(entry.path(), std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        const bool psid = in && std::string(magic, 4) == "PSID";
        if (psid || (kinds == SharedTunes::psidAndMus && extension == ".mus")) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Where a play call starts, and with which processor port value.
struct PlayEntry {
    std::uint16_t address;
    std::uint8_t port;
};

// The frame step's choice: the play address with the engine's play port,
// or when that is 0 the interrupt handler the init routine installed, with
// the port the routine left (through $0314 with the KERNAL banked in, else
// through $FFFE).
inline PlayEntry playEntry(const EmuEngine& engine, const Tune& tune) {
    if (tune.info().playAddress != 0) return {tune.info().playAddress, engine.playPort()};
    const std::uint8_t* ram = engine.ram();
    const std::uint8_t port = ram[1];
    const std::uint16_t vector = (port & 0x02) ? 0x0314 : 0xFFFE;
    return {static_cast<std::uint16_t>(ram[vector] | (ram[vector + 1] << 8)), port};
}

// One play call as the conversion's first pass makes it, with the CIA
// re-timing of a song whose speed value is 60.
inline RoutineResult playFrame(EmuEngine& engine, const Tune& tune) {
    const PlayEntry entry = playEntry(engine, tune);
    const RoutineResult result = engine.runRoutine(entry.address, entry.port, 0, 0, 0);
    if (tune.info().songSpeed == EmuEngine::kCiaSpeed) engine.retimeCia();
    return result;
}

}  // namespace engine_runs
