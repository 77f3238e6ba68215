// Large blocks on huge pages: where they are cut, that they never overlap,
// when the arena's room comes back, when nothing is cut, and that every
// other pointer is left to free(). The arena is the process's own, so each
// test gives back all it takes.
#include "cli/huge_page_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace resonote {
namespace {

using namespace huge_page_blocks;

std::uintptr_t address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

class HugePageBlocks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(blocksOut(), 0u);
        allowCutting(true);
    }
    void TearDown() override {
        allowCutting(false);
        EXPECT_EQ(blocksOut(), 0u);
    }
};

TEST_F(HugePageBlocks, BlocksAreAlignedWritableAndApart) {
    const std::size_t sizes[] = {kThreshold, kThreshold + 1, 684 * 1024, kHugePageSize, 3 * kHugePageSize - 7};
    std::vector<unsigned char*> blocks;
    for (const std::size_t size : sizes) {
        auto* block = static_cast<unsigned char*>(allocate(size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(address(block) % kAlignment, 0u) << size;
        std::memset(block, static_cast<int>(blocks.size() + 1), size);  // the whole size is writable
        blocks.push_back(block);
    }
    EXPECT_EQ(blocksOut(), blocks.size());
    // Each block still holds its own bytes: none overlaps another.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto value = static_cast<unsigned char>(i + 1);
        EXPECT_EQ(blocks[i][0], value) << i;
        EXPECT_EQ(blocks[i][sizes[i] - 1], value) << i;
    }
    // With nothing out, blocks are cut from the arena's start: a huge page.
    EXPECT_EQ(address(blocks[0]) % kHugePageSize, 0u);
    for (unsigned char* block : blocks) EXPECT_TRUE(release(block));
}

TEST_F(HugePageBlocks, TheRoomAboveTheHighestBlockOutComesBack) {
    void* lasting = allocate(kThreshold);  // lives through a batch, say
    void* first = allocate(kThreshold);
    void* second = allocate(kThreshold);
    ASSERT_NE(lasting, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(release(first));
    void* third = allocate(kThreshold);  // the second is still out: cut above it
    EXPECT_GT(address(third), address(second));
    EXPECT_TRUE(release(third));
    EXPECT_TRUE(release(second));
    EXPECT_EQ(allocate(kThreshold), first);  // just above the lasting block again
    EXPECT_TRUE(release(first));
    EXPECT_TRUE(release(lasting));
    EXPECT_EQ(allocate(kThreshold), lasting);  // all back: from the start
    EXPECT_TRUE(release(lasting));
}

TEST_F(HugePageBlocks, NothingIsCutUnlessAllowedButBlocksStillComeBack) {
    void* before = allocate(kThreshold);
    ASSERT_NE(before, nullptr);
    allowCutting(false);
    EXPECT_EQ(allocate(kThreshold), nullptr);
    EXPECT_TRUE(release(before));
    allowCutting(true);
    void* after = allocate(kThreshold);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(release(after));
}

TEST_F(HugePageBlocks, SmallHugeAndLeftOverSizesAreLeftToMalloc) {
    EXPECT_EQ(allocate(kThreshold - 1), nullptr);
    EXPECT_EQ(allocate(0), nullptr);
    EXPECT_EQ(allocate(kArenaSize + 1), nullptr);
    EXPECT_EQ(allocate(std::numeric_limits<std::size_t>::max()), nullptr);
    // A block that no longer fits in what is left of the arena.
    void* most = allocate(kArenaSize - kThreshold);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(allocate(2 * kThreshold), nullptr);
    void* last = allocate(kThreshold);  // what still fits is given
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(allocate(kThreshold), nullptr);
    EXPECT_TRUE(release(most));
    EXPECT_TRUE(release(last));
}

TEST_F(HugePageBlocks, BeyondTheLastEntryTheBlocksComeFromMalloc) {
    std::vector<void*> taken;
    while (void* block = allocate(kThreshold)) {
        taken.push_back(block);
        ASSERT_LE(taken.size(), kMaxBlocks);
    }
    EXPECT_EQ(taken.size(), kMaxBlocks);
    for (void* block : taken) EXPECT_TRUE(release(block));
}

TEST_F(HugePageBlocks, OtherPointersAreNotOurs) {
    void* small = std::malloc(64);
    void* large = std::malloc(kThreshold);
    int onTheStack = 0;
    EXPECT_FALSE(release(nullptr));
    EXPECT_FALSE(release(small));
    EXPECT_FALSE(release(large));
    EXPECT_FALSE(release(&onTheStack));
    std::free(small);
    std::free(large);
}

}  // namespace
}  // namespace resonote
