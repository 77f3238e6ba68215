// Large blocks on huge pages: where they start, what they hold, and that
// every other pointer is left to free().
#include "cli/huge_page_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace resonote {
namespace {

using namespace huge_page_blocks;

std::uintptr_t address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

TEST(HugePageBlocks, ABlockStartsOnAHugePageAndIsZeroFilled) {
    const std::size_t before = blocksOut();
    const std::size_t sizes[] = {kThreshold, 684 * 1024, kHugePageSize, kHugePageSize + 1, 5 * kHugePageSize - 7};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(allocate(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(address(block) % kHugePageSize, 0u);
        EXPECT_EQ(blocksOut(), before + 1);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size / 2], 0);
        EXPECT_EQ(block[size - 1], 0);
        block[0] = 1;
        block[size - 1] = 2;  // the whole size is writable
        EXPECT_TRUE(release(block));
        EXPECT_EQ(blocksOut(), before);
        EXPECT_FALSE(release(block));  // given back once only
    }
}

TEST(HugePageBlocks, SmallAndHugeSizesAreLeftToMalloc) {
    EXPECT_EQ(allocate(kThreshold - 1), nullptr);
    EXPECT_EQ(allocate(0), nullptr);
    // A size whose rounding would overflow is never mapped short.
    EXPECT_EQ(allocate(std::numeric_limits<std::size_t>::max()), nullptr);
    EXPECT_EQ(allocate(std::numeric_limits<std::size_t>::max() - kHugePageSize + 2), nullptr);
}

TEST(HugePageBlocks, OtherPointersAreNotOurs) {
    void* small = std::malloc(64);
    void* large = std::malloc(kThreshold);
    EXPECT_FALSE(release(nullptr));
    EXPECT_FALSE(release(small));
    EXPECT_FALSE(release(large));
    // Even one that happens to lie on a 2 MB boundary.
    auto* block = static_cast<unsigned char*>(allocate(2 * kHugePageSize));
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(release(block + kHugePageSize));
    EXPECT_TRUE(release(block));
    std::free(small);
    std::free(large);
}

TEST(HugePageBlocks, BeyondTheLastEntryTheBlocksComeFromMalloc) {
    std::vector<void*> taken;
    while (void* block = allocate(kThreshold)) {
        taken.push_back(block);
        ASSERT_LE(taken.size(), kMaxBlocks);
    }
    EXPECT_EQ(blocksOut(), kMaxBlocks);
    for (void* block : taken) EXPECT_TRUE(release(block));
    EXPECT_EQ(blocksOut(), 0u);
    EXPECT_NE(allocate(kThreshold), nullptr);  // entries are used again
}

}  // namespace
}  // namespace resonote
