// Large memory blocks on transparent huge pages: see the header.
#include "cli/huge_page_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace resonote::huge_page_blocks {

namespace {

// Constant-initialised: the allocation functions may run before main.
std::mutex arenaMutex;
bool reserved = false;  // tried already (the arena is reserved once or never)
// The arena, [start, end); 0 while not reserved. Read without the lock by
// release(), for the test of every pointer freed in the program.
std::atomic<std::uintptr_t> arenaStart{0};
std::atomic<std::uintptr_t> arenaEnd{0};
std::uintptr_t next = 0;  // where the next block is cut
// The blocks not yet released, in no order: where each starts and ends.
struct Block {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};
std::array<Block, kMaxBlocks> blocks{};
std::size_t out = 0;
bool allowed = false;  // allowCutting()

bool reserveArena() {
    reserved = true;
    // One huge page more than needed, so that a 2 MB boundary lies inside;
    // the slack on either side goes back at once.
    const std::size_t length = kArenaSize + kHugePageSize;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return false;
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + kHugePageSize - 1) & ~(kHugePageSize - 1);
    if (start > first) ::munmap(mapped, start - first);
    const std::uintptr_t end = start + kArenaSize;
    if (first + length > end) ::munmap(reinterpret_cast<void*>(end), first + length - end);
        // Advice only: without it (or without huge pages) the arena is small pages.
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(start), kArenaSize, MADV_HUGEPAGE);
#endif
    next = start;
    arenaEnd.store(end, std::memory_order_release);
    arenaStart.store(start, std::memory_order_release);
    return true;
}

}  // namespace

void* allocate(std::size_t size) noexcept {
    if (size < kThreshold || size > kArenaSize) return nullptr;
    std::lock_guard lock(arenaMutex);
    if (!allowed || out == kMaxBlocks) return nullptr;
    if (!reserved && !reserveArena()) return nullptr;
    const std::uintptr_t end = arenaEnd.load(std::memory_order_relaxed);
    if (end == 0) return nullptr;
    const std::size_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (end - next < rounded) return nullptr;
    const std::uintptr_t block = next;
    next += rounded;
    blocks[out++] = {block, next};
    return reinterpret_cast<void*>(block);
}

bool release(void* pointer) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(pointer);
    // Two loads and compares for every free of the program; the lock only
    // for the arena's own blocks.
    if (at < arenaStart.load(std::memory_order_acquire) || at >= arenaEnd.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(arenaMutex);
    // The room above the highest block still out comes back: blocks that
    // live through a batch stay below, and each conversion is cut from the
    // same pages, already faulted.
    std::uintptr_t top = arenaStart.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < out;) {
        if (blocks[i].start == at) {
            blocks[i] = blocks[--out];
            continue;
        }
        top = std::max(top, blocks[i].end);
        ++i;
    }
    next = top;
    return true;
}

void allowCutting(bool allow) noexcept {
    std::lock_guard lock(arenaMutex);
    allowed = allow;
}

std::size_t blocksOut() noexcept {
    std::lock_guard lock(arenaMutex);
    return out;
}

}  // namespace resonote::huge_page_blocks
