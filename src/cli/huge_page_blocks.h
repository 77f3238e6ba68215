// Large memory blocks on transparent huge pages, for the program's
// allocation functions (global_allocation.cpp).
//
// A conversion keeps every captured frame of its first pass (9000 frames,
// 684 KB, for 180 s of a 50 Hz tune), its MIDI events, the two 64 KB
// images of the C64 memory and its output buffers. Taken as small pages,
// each fresh 4 KB page of them is a page fault, and in a virtual machine a
// fault costs about 2 us: about 280 of them for a light tune's MIDI file,
// more than a tenth of its whole conversion. Blocks of at least kThreshold
// bytes are therefore cut from one arena: an address range reserved once,
// on 2 MB boundaries, and marked for huge pages (madvise MADV_HUGEPAGE), so
// that the kernel fills it with 2 MB pages, one fault and one zero-fill
// (about 60 us) each, or with small pages as before when it has no huge page
// to give. A light tune's blocks all fit in one huge page.
//
// A block is cut after the highest one still out, so the room above that
// comes back as blocks are released. The program allows cutting only while
// a conversion runs on its own (allowCutting): its blocks all go when it
// ends, and the next conversion of a batch is cut from the same pages,
// already faulted, while the batch's own lists stay with malloc.
// Conversions on several threads at once would cut their blocks in turn and
// keep one another's room, so their blocks come from malloc as before.
//
// allocate() gives nothing (the caller then takes the block from malloc)
// while cutting is not allowed, when the arena cannot be reserved, has no
// room left or holds kMaxBlocks blocks; release() takes back a block of
// allocate() and says false for any other pointer, which the caller frees
// with free(). Both are safe to call from any thread. The program's
// allocation functions use them on Linux only, and not under the
// sanitizers, whose own allocation functions must stay
// (src/cli/CMakeLists.txt); without them nothing is ever cut.
#pragma once

#include <cstddef>

namespace resonote::huge_page_blocks {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
// Smaller blocks stay with malloc: they are many, and short-lived.
inline constexpr std::size_t kThreshold = std::size_t{32} << 10;
// Address space only: pages are taken as the blocks are first written.
inline constexpr std::size_t kArenaSize = std::size_t{64} << 20;
// Every block starts on this boundary.
inline constexpr std::size_t kAlignment = 64;
inline constexpr std::size_t kMaxBlocks = 256;

// A block of `size` bytes (at least kThreshold); nullptr when the arena
// cannot take it.
void* allocate(std::size_t size) noexcept;
// Takes back `block` when allocate() gave it; false otherwise.
bool release(void* block) noexcept;
// Whether allocate() may cut blocks (at first not); blocks already out
// are released either way.
void allowCutting(bool allow) noexcept;
// The blocks out now (for tests).
std::size_t blocksOut() noexcept;

}  // namespace resonote::huge_page_blocks
