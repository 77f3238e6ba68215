/*
 * Builds tune files in memory and writes them to disk so a test can open them by path. A PSID tune
 * is a copy of the bundled example with header fields overwritten, while a MUS tune is assembled
 * byte by byte. Both writers replace what the path held and return it, so a call can stand where a
 * path is wanted.
 */
#include "shell_fixture.h"

#include <fstream>

#include "app/example_tune.h"

namespace app_test {

std::vector<std::uint8_t> psidTune(int songs, int startSong, const std::string& title, const std::string& author,
                                   const std::string& released) {
    std::vector<std::uint8_t> file = app::bundledExampleTune();
    // The header stores numbers high byte first: 258 songs give 0x01 here and 0x02 in the next
    // byte.
    file[0x0E] = static_cast<std::uint8_t>(songs >> 8);
    file[0x0F] = static_cast<std::uint8_t>(songs & 0xFF);
    file[0x10] = static_cast<std::uint8_t>(startSong >> 8);
    file[0x11] = static_cast<std::uint8_t>(startSong & 0xFF);
    const auto putText = [&](std::size_t at, const std::string& text) {
        // Writing all 32 bytes clears the example's own text; longer text is cut, and a text of
        // exactly 32 characters has no closing zero.
        for (std::size_t i = 0; i < 32; ++i) file[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    };
    putText(0x16, title);
    putText(0x36, author);
    putText(0x56, released);
    return file;
}

std::vector<std::uint8_t> musTune(const std::vector<std::string>& lines) {
    // Load address $9E00 (the Sidplayer's), three voice lengths, the voices.
    const std::vector<std::uint8_t> quarterC4 = {0x10, 0x99, 0x01, 0x4F};  // note, then HLT
    const std::vector<std::uint8_t> halt = {0x01, 0x4F};
    std::vector<std::uint8_t> file = {0x00, 0x9E};
    for (const auto* voice : {&quarterC4, &halt, &halt}) {
        // Each length is two bytes, low byte first, so voices start at offset 8 and the text at
        // 16.
        file.push_back(static_cast<std::uint8_t>(voice->size()));
        file.push_back(0);
    }
    for (const auto* voice : {&quarterC4, &halt, &halt}) file.insert(file.end(), voice->begin(), voice->end());
    for (const std::string& line : lines) {
        file.insert(file.end(), line.begin(), line.end());
        file.push_back(0x0D);
    }
    file.push_back(0);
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
