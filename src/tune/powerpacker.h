// PowerPacker ("PP20") decompression.
//
// Amiga tune collections often keep their files crunched with PowerPacker. The
// tune loader passes every file it reads through a PowerPackerDecoder first:
// a crunched file comes back decompressed, anything else is left for the
// loader to read unchanged (wasPacked() tells the two failures apart).
//
// Layout of a crunched file of length L (numbers big-endian):
//   0      "PP20"
//   4      efficiency table: offset widths in bits of the four match classes
//   8      bit stream, consumed backwards in 32-bit words from the end
//   L - 4  decompressed length, 24 bits
//   L - 1  number of unused low bits in the last stream word
//
// All state belongs to one decoder object, so several decoders (several tunes
// loaded at once) never share anything.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

namespace resonote {

class PowerPackerDecoder {
public:
    // Decompresses the whole stream. True when it held PowerPacker data and
    // that decompressed cleanly; `output` is then replaced by exactly the
    // decompressed bytes (no terminator). On false, `output` is left alone and
    // the stream is back at its start.
    bool decode(std::istream& input, std::vector<std::uint8_t>& output);

    // The same for a crunched file already in memory.
    bool decode(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& output);

    // Whether the last decode found the "PP20" signature and a known
    // efficiency table, successful or not.
    bool wasPacked() const { return wasPacked_; }

    // The decompressed length the file claims (0 before it was recognised).
    std::uint32_t decodedLength() const { return decodedLength_; }

    // The last message: the compression level on success, else why it failed.
    const char* message() const { return message_; }

private:
    // Checks signature and efficiency table; on success sets wasPacked_ and
    // the offset widths of the four match classes.
    bool recognise(std::span<const std::uint8_t> header);
    bool unpack(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& output);

    bool wasPacked_ = false;
    std::uint32_t decodedLength_ = 0;
    const char* message_ = "";
    const char* efficiencyMessage_ = "";
    std::uint8_t offsetWidths_[4] = {};
};

}  // namespace resonote
