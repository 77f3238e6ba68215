// The song-length database on arbitrary text: loading and indexing it, then
// looking up every key it seems to hold and the time parser on every value.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "songlength/songlength_database.h"

using namespace resonote;

namespace {

// The database reads a file: one scratch file per fuzzing process, in memory
// when /dev/shm is there, removed after every input.
const std::string& scratchPath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/resonote-songlength-fuzz-" + std::to_string(getpid()) + ".txt";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* f = std::fopen(scratchPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    // The database keeps its own copy of the text: the file can go at once.
    SonglengthDatabase database;
    const bool loaded = database.load(scratchPath());
    std::remove(scratchPath().c_str());
    if (!loaded) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int seconds = 0;
    database.lookup("0123456789abcdef0123456789abcdef", 1, seconds);
    // Each line's first 32 characters as a key, for a few song numbers.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        if (line.size() >= 32) {
            for (int song : {0, 1, 2, 7, 300, -1}) {
                database.lookup(line.substr(0, 32), song, seconds);
            }
            const std::size_t eq = line.find('=');
            if (eq != std::string_view::npos) {
                parseSongTime(line.substr(eq + 1));
            }
        }
        start = end + 1;
    }
    return 0;
}
