// Large memory blocks on transparent huge pages, for the program's
// allocation functions (global_allocation.cpp).
//
// A conversion keeps every captured frame of its first pass (9000 frames,
// 684 KB, for 180 s of a 50 Hz tune) and its MIDI events. Taken as small
// pages, each fresh 4 KB page of them is a page fault, and in a virtual
// machine a fault costs about 2 us: 166 of them for the frames alone, more
// than a twentieth of a light tune's whole conversion. A block of at least
// kThreshold bytes is therefore mapped on its own, on 2 MB boundaries, and
// marked for huge pages (madvise MADV_HUGEPAGE): the kernel then fills it
// with 2 MB pages, one fault and one zero-fill each (about 60 us), or with
// small pages as before when it has no huge page to give.
//
// allocate() gives nothing (the caller then takes the block from malloc)
// when the mapping fails or kMaxBlocks blocks are already out; release()
// unmaps a block of allocate() and says false for any other pointer, which
// the caller frees with free(). Both are safe to call from any thread.
// The program uses them on Linux only, and not under the sanitizers, whose
// own allocation functions must stay (src/cli/CMakeLists.txt).
#pragma once

#include <cstddef>

namespace resonote::huge_page_blocks {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
// Below this the blocks stay with malloc: a block takes whole 2 MB pages,
// and a MIDI run's event list (384 KB reserved) gains little from them.
inline constexpr std::size_t kThreshold = std::size_t{512} << 10;
inline constexpr std::size_t kMaxBlocks = 256;

// A block of `size` bytes (at least kThreshold), starting on a 2 MB
// boundary, zero-filled; nullptr when none can be had this way.
void* allocate(std::size_t size) noexcept;
// Unmaps `block` when allocate() gave it; false otherwise.
bool release(void* block) noexcept;
// The blocks out now (for tests).
std::size_t blocksOut() noexcept;

}  // namespace resonote::huge_page_blocks
