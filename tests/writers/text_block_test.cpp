// TextBlock: what it keeps when a line reaches its capacity.
#include "writers/text_block.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace resonote;

namespace {

// The block is 65 KiB: on the heap, not on the test's stack.
std::unique_ptr<TextBlock> blockWithRoomFor(std::size_t free) {
    // `free` must not exceed kCapacity, since the unsigned subtraction would wrap round and the
    // loop would run almost without end.
    auto block = std::make_unique<TextBlock>();
    for (std::size_t i = 0; i < TextBlock::kCapacity - free; ++i) *block += 'x';
    return block;
}

}  // namespace

TEST(TextBlock, RoomIsGrantedOnlyWhenEveryCharacterFits) {
    struct Case {
        std::size_t free, asked;
        bool granted;
    };
    // An exact fit is granted, one character less is not. Asking for nothing succeeds even in a
    // full block.
    const Case cases[] = {{22, 21, true}, {21, 21, true}, {20, 21, false}, {0, 1, false}, {0, 0, true}};
    for (const Case& c : cases) {
        auto block = blockWithRoomFor(c.free);
        EXPECT_EQ(block->room(c.asked) != nullptr, c.granted) << c.free << " free, " << c.asked << " asked";
    }
}

TEST(TextBlock, GrownCharactersFollowTheAppendedOnesAndEndTheLine) {
    auto block = std::make_unique<TextBlock>();
    *block += "ab";
    char8_t* at = block->room(3);
    ASSERT_NE(at, nullptr);
    at[0] = u8'c';
    at[1] = u8'd';
    // Of the three characters asked for, two are written and counted, so the 'e' appended next
    // lands straight after the 'd'.
    block->grow(2);
    *block += 'e';
    block->endLine();
    EXPECT_EQ(std::string(block->lines()), "abcde");
}

TEST(TextBlock, CharactersBeyondTheCapacityAreDropped) {
    auto block = blockWithRoomFor(2);
    *block += "yyyy";
    block->endLine();
    const std::string lines(block->lines());
    EXPECT_EQ(lines.size(), TextBlock::kCapacity);
    // Two of the four y's fit, so the last three characters are one filler x and those two.
    EXPECT_EQ(lines.substr(lines.size() - 3), "xyy");
}
