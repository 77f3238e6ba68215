// Reading a whole file: the system calls of readRegularFile (see the header).
#include "tune/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace resonote::file_reading {

FileReadResult openRegular(const std::string& path, std::uint64_t maxLength, int& fd, std::uint64_t& length,
                           int& systemError) {
    fd = -1;
    length = 0;
    if (path.empty()) {
        systemError = ENOENT;
        return FileReadResult::cannotOpen;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        systemError = errno;
        return FileReadResult::cannotOpen;
    }
    struct stat status {};
    if (::fstat(opened, &status) != 0) {
        systemError = errno;
        ::close(opened);
        return FileReadResult::cannotRead;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(opened);
        return FileReadResult::notRegular;
    }
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > maxLength) {
        ::close(opened);
        return FileReadResult::tooLarge;
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    length = static_cast<std::uint64_t>(status.st_size);
    return FileReadResult::ok;
}

bool readAll(int fd, void* data, std::size_t length, int& systemError) {
    auto* at = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t got = ::read(fd, at, length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            systemError = errno;
            return false;
        }
        if (got == 0) return false;  // the file became shorter while read
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

void close(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace resonote::file_reading
