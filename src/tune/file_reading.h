// Reading a whole file into memory, as the tune loader and the song-length
// database both do: open it for binary reading, take its length by seeking
// to the end, and read it in pieces into a buffer with one NUL byte after
// the data (not counted in its length) so that text parsers can rely on a
// terminator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace resonote {

enum class FileReadResult {
    ok,
    cannotOpen,  // missing, unreadable, or a directory
    cannotRead,  // no length, or reading failed
    tooLarge,    // more than the caller's limit, or no memory for it
};

// Opens `path` for binary reading. A directory opens as a stream on Linux
// but holds nothing to read, so it counts as a file that cannot be opened.
inline bool openForReading(const std::string& path, std::ifstream& in) {
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error)) {
        return false;
    }
    in.open(path, std::ios::binary);
    return in.is_open() && in.good();
}

// Reads everything from the start of `in` into `buffer`: its length is the
// file's length + 1, the last byte a NUL. `length` receives the file's length.
template <typename Byte>
FileReadResult readWholeFile(std::istream& in, std::uint64_t maxLength, std::vector<Byte>& buffer,
                             std::uint64_t& length) {
    static_assert(sizeof(Byte) == 1, "a file is read as bytes");
    // Pieces no larger than one stream read can take on every platform.
    constexpr std::size_t maxPiece = 0x7FFFFFFF;

    buffer = {};
    length = 0;
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) {
        return FileReadResult::cannotRead;
    }
    if (static_cast<std::uint64_t>(end) > maxLength) {
        return FileReadResult::tooLarge;
    }
    const auto size = static_cast<std::size_t>(end);
    try {
        buffer.assign(size + 1, Byte{0});
    } catch (const std::bad_alloc&) {
        return FileReadResult::tooLarge;
    }
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(size - done, maxPiece);
        in.read(reinterpret_cast<char*>(buffer.data() + done), static_cast<std::streamsize>(piece));
        if (static_cast<std::size_t>(in.gcount()) != piece) {
            buffer = {};
            return FileReadResult::cannotRead;
        }
        done += piece;
    }
    length = size;
    return FileReadResult::ok;
}

}  // namespace resonote
