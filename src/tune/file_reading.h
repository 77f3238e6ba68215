// Reading a whole file into memory, as the tune loader and the song-length
// database both do, into a buffer with one NUL byte after the data (not
// counted in its length) so that text parsers can rely on a terminator.
//
// readRegularFile() reads a named file. Names come from the user and from
// collections off the internet, so it opens without blocking and checks on
// the open file that it is a regular file: a FIFO would block the program
// forever, a device would never end, a folder holds nothing to read. Those
// are refused unread, and so is a file beyond the caller's limit, before
// any of it is read. readWholeFile() reads an open stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <new>
#include <string>
#include <vector>

namespace resonote {

enum class FileReadResult {
    ok,
    cannotOpen,  // missing or unreadable (systemError tells), or a directory
    cannotRead,  // no length, or reading failed
    tooLarge,    // more than the caller's limit, or no memory for it
    notRegular,  // a FIFO, device, socket or folder: never read
};

namespace file_reading {
// The steps of readRegularFile that use the system's calls.
FileReadResult openRegular(const std::string& path, std::uint64_t maxLength, int& fd, std::uint64_t& length,
                           int& systemError);
bool readAll(int fd, void* data, std::size_t length, int& systemError);
void close(int fd);
}  // namespace file_reading

// Reads the regular file at `path` whole into `buffer` (length + 1 bytes,
// the last a NUL); `systemError` receives errno when opening or reading
// failed (0 otherwise).
template <typename Byte>
FileReadResult readRegularFile(const std::string& path, std::uint64_t maxLength, std::vector<Byte>& buffer,
                               std::uint64_t& length, int& systemError) {
    static_assert(sizeof(Byte) == 1, "a file is read as bytes");
    buffer = {};
    length = 0;
    systemError = 0;
    int fd = -1;
    std::uint64_t size = 0;
    const FileReadResult opened = file_reading::openRegular(path, maxLength, fd, size, systemError);
    if (opened != FileReadResult::ok) return opened;
    FileReadResult result = FileReadResult::ok;
    try {
        buffer.assign(static_cast<std::size_t>(size) + 1, Byte{0});
        if (!file_reading::readAll(fd, buffer.data(), static_cast<std::size_t>(size), systemError)) {
            buffer = {};
            result = FileReadResult::cannotRead;
        }
    } catch (const std::bad_alloc&) {
        buffer = {};
        result = FileReadResult::tooLarge;
    }
    file_reading::close(fd);
    if (result == FileReadResult::ok) length = size;
    return result;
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
