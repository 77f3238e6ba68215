// MD5 message digest (RFC 1321).
//
// The song-length databases identify a tune by an MD5 digest: of selected
// parts of the tune (the classic fingerprint) or of the whole file (newer
// databases). Feed bytes with append, close with finalize, read digest().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace resonote {

class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    Md5() { reset(); }

    // Starts a new message.
    void reset();

    void append(const void* bytes, std::size_t length);
    void append(std::span<const std::uint8_t> bytes) { append(bytes.data(), bytes.size()); }

    // Pads the message (0x80, zeros, the bit count little-endian) and fixes
    // the digest. Further appends start nothing new until reset().
    void finalize();

    // The 16 digest bytes: the four state words, little-endian.
    const Digest& digest() const { return digest_; }

    // The digest as 32 lowercase hexadecimal digits, first byte first.
    std::string hexDigest() const;

private:
    void transform(const std::uint8_t block[64]);

    std::uint32_t state_[4] = {};
    std::uint64_t bitCount_ = 0;
    std::uint8_t buffer_[64] = {};
    Digest digest_{};
    bool finalized_ = false;
};

// Convenience: the hex digest of one block of bytes.
std::string md5Hex(std::span<const std::uint8_t> bytes);

}  // namespace resonote
