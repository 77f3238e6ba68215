// The byte-level helpers of the MIDI file: variable-length quantities and
// big-endian words.
#include <gtest/gtest.h>

#include <vector>

#include "writers/big_endian.h"
#include "writers/variable_length_quantity.h"

using namespace resonote;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Values go through the helpers into byte vectors, which are compared with bytes written out by
// hand and then read back. For the quantities a table drives append, encodedLength and read alike:
// seven bits per byte, highest group first, with the top bit set on all but the last byte. So
// 0x80, which is 1 * 128 + 0, becomes 81 00.
struct VlqCase {
    std::uint32_t value;
    Bytes encoded;
};

// The examples the Standard MIDI File document gives, and the edges of
// each length.
const VlqCase kVlqCases[] = {
    {0x00000000, {0x00}},
    {0x00000040, {0x40}},
    {0x0000007F, {0x7F}},
    {0x00000080, {0x81, 0x00}},
    {0x00002000, {0xC0, 0x00}},
    {0x00003FFF, {0xFF, 0x7F}},
    {0x00004000, {0x81, 0x80, 0x00}},
    {0x00100000, {0xC0, 0x80, 0x00}},
    {0x001FFFFF, {0xFF, 0xFF, 0x7F}},
    {0x00200000, {0x81, 0x80, 0x80, 0x00}},
    {0x08000000, {0xC0, 0x80, 0x80, 0x00}},
    {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
};

// The 0xAA already in the vector shows that append adds at the end and leaves earlier bytes alone.
// read must move pos just past the quantity.
TEST(VariableLengthQuantity, EncodesAndReadsBackTheStandardsExamples) {
    for (const auto& c : kVlqCases) {
        Bytes out{0xAA};
        vlq::append(out, c.value);
        Bytes expected{0xAA};
        expected.insert(expected.end(), c.encoded.begin(), c.encoded.end());
        EXPECT_EQ(out, expected) << "value " << std::hex << c.value;
        EXPECT_EQ(vlq::encodedLength(c.value), static_cast<int>(c.encoded.size())) << std::hex << c.value;

        std::size_t pos = 0;
        const auto read = vlq::read(c.encoded.data(), c.encoded.size(), pos);
        ASSERT_TRUE(read.has_value()) << std::hex << c.value;
        EXPECT_EQ(*read, c.value);
        EXPECT_EQ(pos, c.encoded.size());
    }
}

// In the first case both bytes announce another, but the data ends. The second is properly
// terminated, yet longer than the four bytes allowed.
TEST(VariableLengthQuantity, ReadRefusesCutOffAndOverlongQuantities) {
    const Bytes cutOff{0x81, 0x80};
    std::size_t pos = 0;
    EXPECT_FALSE(vlq::read(cutOff.data(), cutOff.size(), pos).has_value());

    const Bytes fiveBytes{0x81, 0x80, 0x80, 0x80, 0x00};
    pos = 0;
    EXPECT_FALSE(vlq::read(fiveBytes.data(), fiveBytes.size(), pos).has_value());
}

// One pos runs through all three reads, over 1 + 3 + 1 bytes; zero still takes a byte.
TEST(VariableLengthQuantity, ConsecutiveQuantitiesReadInOrder) {
    Bytes out;
    vlq::append(out, 0x7F);
    vlq::append(out, 0x4000);
    vlq::append(out, 0);
    std::size_t pos = 0;
    EXPECT_EQ(vlq::read(out.data(), out.size(), pos), 0x7Fu);
    EXPECT_EQ(vlq::read(out.data(), out.size(), pos), 0x4000u);
    EXPECT_EQ(vlq::read(out.data(), out.size(), pos), 0u);
    EXPECT_EQ(pos, out.size());
}

TEST(BigEndian, AppendsHighByteFirst) {
    Bytes out;
    big_endian::append16(out, 0x0180);
    big_endian::append24(out, 0x0927C0);  // 600000: 100 BPM
    big_endian::append32(out, 0x12345678);
    EXPECT_EQ(out, (Bytes{0x01, 0x80, 0x09, 0x27, 0xC0, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(big_endian::read16(out.data()), 0x0180);
    // The 16-bit and 24-bit values take 2 + 3 bytes, so the 32-bit one starts at offset 5.
    EXPECT_EQ(big_endian::read32(out.data() + 5), 0x12345678u);
}

// The 0xEE on either side must survive, which shows that exactly four bytes are written, here at
// an odd offset.
TEST(BigEndian, Put32OverwritesInPlace) {
    Bytes out(6, 0xEE);
    big_endian::put32(out.data() + 1, 0xA1B2C3D4);
    EXPECT_EQ(out, (Bytes{0xEE, 0xA1, 0xB2, 0xC3, 0xD4, 0xEE}));
}

}  // namespace
