// MD5 against the RFC 1321 test suite, and appends in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songlength/md5.h"

using namespace resonote;

namespace {

// Feeds known texts to Md5, compares the hex digests with published values, and checks that
// cutting the input into several appends does not alter the result. The order of calls is append
// as often as needed, then finalize, then hexDigest or digest. md5Of wraps that order for a single
// append and supplies the reference digest for the split test.
std::string md5Of(const std::string& text) {
    Md5 md5;
    md5.append(text.data(), text.size());
    md5.finalize();
    return md5.hexDigest();
}

TEST(Md5, Rfc1321TestSuite) {
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : suite) {
        EXPECT_EQ(md5Of(text), digest) << '"' << text << '"';
    }
}

TEST(Md5, OneMillionAs) {
    Md5 md5;
    // 1000 is no multiple of the 64-byte block (15 * 64 + 40), so successive appends begin at
    // different offsets inside a block.
    const std::string block(1000, 'a');
    for (int i = 0; i < 1000; ++i) {
        md5.append(block.data(), block.size());
    }
    md5.finalize();
    EXPECT_EQ(md5.hexDigest(), "7707d6ae4e027c70eea2a935c2296f21");
}

// The padding changes shape at 56 and 64 bytes; any split of the input into
// two appends gives the digest of one append.
TEST(Md5, PiecesGiveTheSameDigestAsOneAppend) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // 31 is odd, so the 200 bytes all differ modulo 256 and a swapped or repeated piece cannot
        // go unnoticed.
        text += static_cast<char>(i * 31 + 7);
    }
    // 55 bytes, the 0x80 byte and the 8-byte length fill one block exactly, while 56 spill into a
    // second; 119 and 120 do the same one block later.
    for (const std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        const std::string whole = md5Of(text.substr(0, length));
        for (std::size_t split = 0; split <= length; ++split) {
            Md5 md5;
            md5.append(text.data(), split);
            md5.append(text.data() + split, length - split);
            md5.finalize();
            ASSERT_EQ(md5.hexDigest(), whole) << "length " << length << ", split " << split;
        }
    }
}

TEST(Md5, DigestBytesAreTheStateWordsLittleEndian) {
    Md5 md5;
    md5.finalize();
    EXPECT_EQ(md5.digest()[0], 0xd4);
    EXPECT_EQ(md5.digest()[15], 0x7e);
    md5.finalize();  // a second finalize changes nothing
    EXPECT_EQ(md5.hexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
    // Starts a new message after finalize: the digest below is that of "a" alone.
    md5.reset();
    md5.append("a", 1);
    md5.finalize();
    EXPECT_EQ(md5.hexDigest(), "0cc175b9c0f1b6a831c399e269772661");
}

}  // namespace
