// The program's replacements of the global allocation functions: blocks of
// huge_page_blocks::kThreshold bytes and more come from huge_page_blocks
// while it gives them (why and when: see its header), all others from
// malloc as before.
//
// Only the plain forms are replaced. The standard library's array, nothrow
// and sized forms call these; the over-aligned forms keep their own
// (aligned_alloc and free), and no block of those is ever ours.
#include <cstdlib>
#include <new>

#include "cli/huge_page_blocks.h"

void* operator new(std::size_t size) {
    if (size >= resonote::huge_page_blocks::kThreshold)
        if (void* block = resonote::huge_page_blocks::allocate(size)) return block;
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* block) noexcept {
    if (resonote::huge_page_blocks::release(block)) return;
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
