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

// One play call as the conversion's first pass makes it, with the CIA
// re-timing of a song whose speed value is 60.
inline RoutineResult playFrame(EmuEngine& engine) {
    const EmuEngine::PlayEntry entry = engine.playEntry();
    const RoutineResult result = engine.runRoutine(entry.address, entry.port, 0, 0, 0);
    if (engine.songStart().songSpeed == EmuEngine::kCiaSpeed) engine.retimeCia();
    return result;
}

}  // namespace engine_runs
