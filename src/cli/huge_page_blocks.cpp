// Large memory blocks on transparent huge pages: see the header.
#include "cli/huge_page_blocks.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>

namespace resonote::huge_page_blocks {

namespace {

struct Block {
    std::uintptr_t start = 0;  // 0: a free entry
    std::size_t length = 0;
};

// Constant-initialised: the allocation functions may run before main.
std::mutex blocksMutex;
std::array<Block, kMaxBlocks> blocks{};
std::size_t out = 0;

void unmap(std::uintptr_t start, std::size_t length) {
    if (length > 0) ::munmap(reinterpret_cast<void*>(start), length);
}

}  // namespace

void* allocate(std::size_t size) noexcept {
    if (size < kThreshold || size > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
    const std::size_t length = (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    {
        std::lock_guard lock(blocksMutex);
        if (out == kMaxBlocks) return nullptr;
    }
    // One huge page more than needed, so that a 2 MB boundary lies inside;
    // the slack on either side goes back at once.
    void* mapped = ::mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + kHugePageSize - 1) & ~(kHugePageSize - 1);
    unmap(first, start - first);
    unmap(start + length, first + length + kHugePageSize - (start + length));
    // Advice only: without it (or without huge pages) the block is small pages.
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
#endif

    std::lock_guard lock(blocksMutex);
    for (Block& block : blocks) {
        if (block.start == 0) {
            block = {start, length};
            ++out;
            return reinterpret_cast<void*>(start);
        }
    }
    unmap(start, length);  // taken meanwhile by other threads
    return nullptr;
}

bool release(void* pointer) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(pointer);
    // Only a pointer on a 2 MB boundary can be one of ours: the lock is
    // taken for those alone, not for every free of the program.
    if (start == 0 || (start & (kHugePageSize - 1)) != 0) return false;
    std::size_t length = 0;
    {
        std::lock_guard lock(blocksMutex);
        for (Block& block : blocks) {
            if (block.start == start) {
                length = block.length;
                block = {};
                --out;
                break;
            }
        }
    }
    if (length == 0) return false;
    unmap(start, length);
    return true;
}

std::size_t blocksOut() noexcept {
    std::lock_guard lock(blocksMutex);
    return out;
}

}  // namespace resonote::huge_page_blocks
