// The buffer cursor must refuse every step and read that leaves its buffer.
#include "tune/buffer_cursor.h"

#include <array>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

using namespace resonote;

namespace {

// Moves cursors over small known buffers and checks what a call can affect: the position, the
// value read and the status from ok(). A refused step leaves the position as it was, a refused
// read gives 0, and both turn the status false. It stays false from then on, even through reset,
// so each test builds new cursors. The last two tests cover a cursor that owns its bytes and one
// over char.
const std::array<std::uint8_t, 4> kBytes{0x12, 0x34, 0x56, 0x78};

TEST(BufferCursor, EmptyCursorStartsWithStatusFalse) {
    BufferCursor empty(kBytes.data(), 0);
    EXPECT_FALSE(empty.ok());
    EXPECT_FALSE(empty.reset());
    EXPECT_TRUE(empty.atEnd());
    EXPECT_FALSE(empty.beforeEnd());
    EXPECT_EQ(empty[0], 0);

    // A null buffer gets length 0 whatever length is passed, so it behaves like the empty cursor.
    BufferCursor null(nullptr, 10);
    EXPECT_EQ(null.length(), 0u);
    EXPECT_FALSE(null.ok());
    EXPECT_EQ(null[0], 0);
}

TEST(BufferCursor, IndexingReadsRelativeToThePosition) {
    BufferCursor c(kBytes.data(), kBytes.size());
    EXPECT_TRUE(c.ok());
    EXPECT_EQ(c[0], 0x12);
    EXPECT_EQ(c[3], 0x78);
    ++c;
    EXPECT_EQ(c.position(), 1u);
    EXPECT_EQ(c[0], 0x34);
    EXPECT_EQ(c[2], 0x78);
    EXPECT_TRUE(c.ok());
    EXPECT_EQ(c[3], 0) << "one past the end reads the dummy byte";
    EXPECT_FALSE(c.ok());
}

TEST(BufferCursor, HugeIndexDoesNotWrapAround) {
    BufferCursor c(kBytes.data(), kBytes.size());
    // From position 2 an unchecked sum would wrap: 2 + SIZE_MAX is 1 and 2 + (SIZE_MAX - 1) is 0,
    // both of which look like valid indexes.
    c += 2;
    EXPECT_EQ(c[SIZE_MAX], 0);
    EXPECT_EQ(c[SIZE_MAX - 1], 0);
    EXPECT_FALSE(c.ok());
    EXPECT_FALSE(c.inRange(SIZE_MAX));
}

TEST(BufferCursor, StepsForwardUpToTheEndAndNoFurther) {
    BufferCursor c(kBytes.data(), kBytes.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(c.beforeEnd());
        c++;
    }
    EXPECT_TRUE(c.atEnd());
    EXPECT_TRUE(c.ok());
    ++c;
    EXPECT_EQ(c.position(), 4u);
    EXPECT_FALSE(c.ok());
}

TEST(BufferCursor, StepsBackToTheBeginAndNoFurther) {
    BufferCursor c(kBytes.data(), kBytes.size());
    c += 1;
    --c;
    EXPECT_EQ(c.position(), 0u);
    EXPECT_TRUE(c.ok());
    c--;
    EXPECT_EQ(c.position(), 0u);
    EXPECT_FALSE(c.ok());
}

TEST(BufferCursor, AdvanceMustLandOnAByteOfTheBuffer) {
    struct Case {
        std::size_t start, n, expected;
        bool ok;
    };
    // += is stricter than ++, which may stop at the end: {0, 4} is refused although four single
    // steps get there. {1, SIZE_MAX} would wrap to 0 if the sum were not checked.
    const Case cases[] = {
        {0, 3, 3, true}, {0, 4, 0, false}, {2, 1, 3, true}, {2, 2, 2, false}, {1, SIZE_MAX, 1, false}, {0, 0, 0, true},
    };
    for (const Case& k : cases) {
        BufferCursor c(kBytes.data(), kBytes.size());
        c += k.start;
        c += k.n;
        EXPECT_EQ(c.position(), k.expected) << k.start << "+" << k.n;
        EXPECT_EQ(c.ok(), k.ok) << k.start << "+" << k.n;
    }
}

TEST(BufferCursor, GoBackMayReachButNotPassTheBegin) {
    BufferCursor c(kBytes.data(), kBytes.size());
    c += 3;
    c -= 3;
    EXPECT_EQ(c.position(), 0u);
    EXPECT_TRUE(c.ok());
    c += 2;
    // Refused as a whole: the position stays 2 and is not cut to 0.
    c -= 3;
    EXPECT_EQ(c.position(), 2u);
    EXPECT_FALSE(c.ok());
}

TEST(BufferCursor, ResetReturnsToTheBeginButKeepsTheStatus) {
    BufferCursor c(kBytes.data(), kBytes.size());
    c += 2;
    EXPECT_EQ(c[5], 0);
    // The result says whether the buffer has bytes, not whether earlier reads succeeded, so it is
    // true here while ok() is false.
    EXPECT_TRUE(c.reset());
    EXPECT_EQ(c.position(), 0u);
    EXPECT_FALSE(c.ok()) << "a failed read is remembered";
}

TEST(BufferCursor, MultiByteNumbers) {
    BufferCursor c(kBytes.data(), kBytes.size());
    EXPECT_EQ(c.littleEndian16(0), 0x3412);
    EXPECT_EQ(c.bigEndian16(2), 0x5678);
    EXPECT_EQ(c.bigEndian32(0), 0x12345678u);
    EXPECT_TRUE(c.ok());
    // Bytes 34 56 78 are there; the fourth lies past the end, reads as 0 and turns the status
    // false.
    EXPECT_EQ(c.bigEndian32(1), 0x34567800u);
    EXPECT_FALSE(c.ok());
}

TEST(BufferCursor, OwningCursorKeepsItsBytes) {
    auto bytes = std::make_unique<std::uint8_t[]>(3);
    bytes[2] = 0xAB;
    MutableBufferCursor owner(std::move(bytes), 3);
    EXPECT_EQ(owner[2], 0xAB);
    MutableBufferCursor moved(std::move(owner));
    EXPECT_EQ(moved[2], 0xAB);
    EXPECT_EQ(moved.length(), 3u);
}

TEST(BufferCursor, CharInstantiationBehavesTheSame) {
    const char text[] = "AB";
    CharBufferCursor c(text, 2);
    EXPECT_EQ(c[1], 'B');
    // Index 2 is the literal's own NUL in memory but outside the given length, so only ok() shows
    // that the read was refused.
    EXPECT_EQ(c[2], '\0');
    EXPECT_FALSE(c.ok());
}

}  // namespace
