#include "shell_fixture.h"

#include <fstream>

#include "app/example_tune.h"

namespace app_test {

std::vector<std::uint8_t> psidTune(int songs, int startSong, const std::string& title, const std::string& author,
                                   const std::string& released) {
    std::vector<std::uint8_t> file = app::bundledExampleTune();
    file[0x0E] = static_cast<std::uint8_t>(songs >> 8);
    file[0x0F] = static_cast<std::uint8_t>(songs & 0xFF);
    file[0x10] = static_cast<std::uint8_t>(startSong >> 8);
    file[0x11] = static_cast<std::uint8_t>(startSong & 0xFF);
    const auto putText = [&](std::size_t at, const std::string& text) {
        for (std::size_t i = 0; i < 32; ++i) file[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    };
    putText(0x16, title);
    putText(0x36, author);
    putText(0x56, released);
    return file;
}

std::filesystem::path writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

}  // namespace app_test
