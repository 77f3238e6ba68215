// OutputFile: see the header.
#include "writers/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <streambuf>

namespace resonote {

namespace {

std::string reasonOf(int error) { return std::strerror(error); }

// The temporary files of the whole process, for discardAllForExit() and
// discardAllInSignalHandler().
struct Pending {
    std::mutex mutex;
    std::set<std::string> paths;
    bool closed = false;
    bool blocking = false;  // blockWhileChanging() was called
    sigset_t signals{};     // the signals it blocks
};

Pending& pending() {
    static Pending instance;
    return instance;
}

// One change of the set, with its files: under the lock, and with the
// signals of blockWhileChanging() blocked.
class Change {
public:
    explicit Change(Pending& all) : lock_(all.mutex), blocking_(all.blocking) {
        if (blocking_) pthread_sigmask(SIG_BLOCK, &all.signals, &previous_);
    }
    ~Change() {
        if (blocking_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    bool blocking_;
    sigset_t previous_{};
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string randomSuffix() {
    static std::mutex mutex;
    // The names need not be secret, only differ between runs: the exclusive
    // create settles any clash. The clock, the process and where the stack
    // lies are seed enough; std::random_device asks the processor for its
    // random-number instruction first, and that query alone is slow in a
    // virtual machine (a few hundredths of a light tune's conversion).
    const int onTheStack = 0;
    static std::mt19937_64 generator{
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(&onTheStack)};
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::lock_guard lock(mutex);
    std::string suffix(6, '0');
    for (char& c : suffix) c = digits[generator() % 36];
    return suffix;
}

}  // namespace

// A stream buffer over a file descriptor that keeps the error of the first
// failed write; later writes are refused.
class OutputFile::Buffer final : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd) { setp(data_, data_ + sizeof data_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }
    // A block of a page or more goes to the file directly (after what is
    // buffered) instead of being copied through the buffer. The writers hand
    // over whole blocks (the text dump's lines in about 64 KiB, its last
    // block smaller, the MIDI file at once), and a copy would cost the
    // buffer's fresh pages, one page fault each.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (count < kDirectWrite) return std::streambuf::xsputn(text, count);
        if (!drain() || !writeAll(text, static_cast<std::size_t>(count))) return 0;
        return count;
    }

private:
    static constexpr std::streamsize kDirectWrite = 4096;

    bool writeAll(const char* at, std::size_t count) {
        while (count > 0) {
            const ssize_t written = ::write(fd_, at, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error_ = written < 0 ? errno : ENOSPC;
                return false;
            }
            at += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool drain() {
        if (error_ != 0) return false;
        if (!writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()))) return false;
        setp(data_, data_ + sizeof data_);
        return true;
    }

    int fd_;
    int error_ = 0;
    char data_[1 << 16];
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::temporaryPrefix(const std::string& path) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about a + chain.
    std::string prefix = folderOf(path);
    prefix += '.';
    prefix += nameOf(path);
    prefix += ".part-";
    return prefix;
}

void OutputFile::fail(const std::string& reason) {
    error_ = reason;
    discard();
}

bool OutputFile::open(const std::string& path) {
    discard();
    error_.clear();
    alreadyExists_ = false;
    finalPath_ = path;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (!S_ISCHR(existing.st_mode)) {
            error_ = "not a regular file";
            return false;
        }
        // Non-blocking for the open only, and checked again on the open
        // descriptor: the name may have changed since the stat.
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = reasonOf(errno);
            return false;
        }
        ownsDescriptor_ = true;
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
            fail("not a regular file");
            return false;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    } else {
        Pending& all = pending();
        const Change change(all);
        if (all.closed) {
            error_ = "interrupted";
            return false;
        }
        const std::string prefix = temporaryPrefix(path);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temporaryPath_ = prefix + randomSuffix();
            // 0666 less the umask, as a file created under the final name.
            fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) {
            error_ = reasonOf(errno);
            temporaryPath_.clear();
            return false;
        }
        ownsDescriptor_ = true;
        all.paths.insert(temporaryPath_);
    }
    buffer_ = std::make_unique<Buffer>(fd_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return true;
}

bool OutputFile::openStandardOutput() {
    discard();
    error_.clear();
    alreadyExists_ = false;
    finalPath_.clear();
    fd_ = STDOUT_FILENO;
    ownsDescriptor_ = false;
    buffer_ = std::make_unique<Buffer>(fd_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return true;
}

bool OutputFile::isOpen() const { return stream_ != nullptr; }

std::ostream& OutputFile::stream() { return *stream_; }

bool OutputFile::closeDescriptor() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    if (!ownsDescriptor_) return true;
    // A failed close may be the first report of a failed write (NFS).
    if (::close(fd) != 0 && errno != EINTR) {
        error_ = reasonOf(errno);
        return false;
    }
    return true;
}

bool OutputFile::commit(bool replace) {
    if (!isOpen()) {
        if (error_.empty()) error_ = "no file is open";
        return false;
    }
    stream_->flush();
    if (buffer_->error() != 0 || !*stream_) {
        fail(reasonOf(buffer_->error() != 0 ? buffer_->error() : EIO));
        return false;
    }
    if (!closeDescriptor()) {
        fail(error_);
        return false;
    }
    stream_.reset();
    buffer_.reset();
    if (temporaryPath_.empty()) return true;

    Pending& all = pending();
    const Change change(all);
    int result = 0;
    if (replace) {
        result = std::rename(temporaryPath_.c_str(), finalPath_.c_str());
    } else {
        result = ::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a new link fails
            // just the same when the name is taken.
            result = ::link(temporaryPath_.c_str(), finalPath_.c_str());
            if (result == 0) ::unlink(temporaryPath_.c_str());
        }
    }
    const int error = errno;
    if (result != 0) {
        alreadyExists_ = error == EEXIST;
        error_ = reasonOf(error);
        ::unlink(temporaryPath_.c_str());
    }
    all.paths.erase(temporaryPath_);
    temporaryPath_.clear();
    return result == 0;
}

void OutputFile::discard() {
    stream_.reset();
    buffer_.reset();
    const std::string keep = error_;
    closeDescriptor();
    error_ = keep;
    if (temporaryPath_.empty()) return;
    Pending& all = pending();
    const Change change(all);
    ::unlink(temporaryPath_.c_str());
    all.paths.erase(temporaryPath_);
    temporaryPath_.clear();
}

void OutputFile::discardAllForExit() {
    Pending& all = pending();
    std::lock_guard lock(all.mutex);
    all.closed = true;
    for (const std::string& path : all.paths) ::unlink(path.c_str());
    all.paths.clear();
}

void OutputFile::blockWhileChanging(const sigset_t& signals) {
    Pending& all = pending();
    std::lock_guard lock(all.mutex);
    all.signals = signals;
    all.blocking = true;
}

void OutputFile::discardAllInSignalHandler() {
    // Reads only: the set is whole whenever these signals can arrive.
    for (const std::string& path : pending().paths) ::unlink(path.c_str());
}

}  // namespace resonote
