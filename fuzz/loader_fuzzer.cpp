// The whole loader: a named file and one companion on disk, opened through
// Tune::open (PowerPacker, format detection, companion search), then every
// operation the emulator and the writers use on what was accepted.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tests/tune/tune_file_writers.h"

using namespace resonote;

namespace {

// The pair is written beside nothing else: one base name per fuzzing
// process, in memory when /dev/shm is there; both files are removed after
// every input.
const std::string& scratchBase() {
    static const std::string base = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/resonote-loader-fuzz-" + std::to_string(getpid()) + "-tune";
    }();
    return base;
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

// Input: one byte for the data file's length (see splitInput), one byte
// choosing which file is named and the companion's extension, then the files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t choice = bytes[0];
    const FilePair pair = splitInput(bytes + 1, size - 1);
    static const char* const companionExtensions[] = {".sid", ".inf", ".info", ""};
    const std::filesystem::path data = scratchBase() + ".dat";
    const std::filesystem::path companion = scratchBase() + companionExtensions[(choice >> 1) & 3];
    writeFile(data, pair.data);
    writeFile(companion, pair.companion);

    static std::array<std::uint8_t, c64MemorySize> memory;
    Tune tune;
    if (tune.open(((choice & 1) ? companion : data).string())) {
        selectEverySong(tune);
        tune.selectSong(0);
        if (tune.placeInMemory(memory) && tune.info().needsMusPlayer) {
            tune.installMusPlayer(memory);
        }
        std::ostringstream psid, info;
        fixtures::writePsid(tune, psid, tune.cachedData());
        fixtures::writeInfoFile(tune, info);
    }
    std::filesystem::remove(companion);
    std::filesystem::remove(data);
    return 0;
}
