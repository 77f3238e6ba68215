// CodeBuffer: a memfd mapped twice (Linux); elsewhere no buffer.
#include "c64/code_buffer.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace resonote {

CodeBuffer::CodeBuffer(std::size_t size) {
#if defined(__linux__) && defined(MFD_CLOEXEC)
    const int file = memfd_create("resonote-code", MFD_CLOEXEC);
    if (file < 0) return;
    // A new memory file has length 0, and touching a mapped page beyond its end raises SIGBUS, so
    // it is sized first.
    if (ftruncate(file, static_cast<off_t>(size)) != 0) {
        close(file);
        return;
    }
    // MAP_SHARED is essential: with private mappings, writes would go to a copy the executable
    // view never sees.
    void* writable = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    void* executable = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_SHARED, file, 0);
    close(file);  // the mappings keep the memory
    // Either mapping can fail alone; the other is released and the members stay null, so ok() is
    // false.
    if (writable == MAP_FAILED || executable == MAP_FAILED) {
        if (writable != MAP_FAILED) munmap(writable, size);
        if (executable != MAP_FAILED) munmap(executable, size);
        return;
    }
    size_ = size;
    writable_ = static_cast<std::uint8_t*>(writable);
    executable_ = static_cast<const std::uint8_t*>(executable);
#else
    (void)size;
#endif
}

CodeBuffer::~CodeBuffer() {
#if defined(__linux__)
    // The pointers are set only once both mappings exist, so one test covers both.
    if (writable_ != nullptr) {
        munmap(writable_, size_);
        munmap(const_cast<std::uint8_t*>(executable_), size_);
    }
#endif
}

}  // namespace resonote
