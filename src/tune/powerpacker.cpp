// PowerPacker ("PP20") decompression: see powerpacker.h for the file layout.
//
// The cruncher packs from the start of the data to its end and writes its bit
// stream so that a decruncher can work backwards: the stream is read from the
// last word towards the file start, and the output is filled from its last
// byte towards its first. A match copies bytes that were already written
// above the write position, so it may overlap what it produces.
#include "tune/powerpacker.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <new>

#include "tune/file_reading.h"

namespace resonote {

namespace {

constexpr char kNotPacked[] = "Not compressed with PowerPacker (PP20)";
constexpr char kUnknownTable[] = "PowerPacker: Unrecognized compression method";
constexpr char kNoMemory[] = "Not enough free memory";
constexpr char kCorrupt[] = "PowerPacker: Packed data is corrupt";

struct Efficiency {
    std::uint8_t widths[4];
    const char* message;
};

constexpr Efficiency kEfficiencies[] = {
    {{9, 9, 9, 9}, "PowerPacker: fast compression"},    {{9, 10, 10, 10}, "PowerPacker: mediocre compression"},
    {{9, 10, 11, 11}, "PowerPacker: good compression"}, {{9, 10, 12, 12}, "PowerPacker: very good compression"},
    {{9, 10, 12, 13}, "PowerPacker: best compression"},
};

constexpr std::size_t kHeaderLength = 8;   // "PP20" and the efficiency table
constexpr std::size_t kTrailerLength = 4;  // decompressed length and unused bits

// The most output one stream bit can yield: a long match spends 3 bits on
// every further 7 bytes, and nothing in the format does better. A header that
// claims more than its file could hold is corrupt, and is refused before its
// output buffer is allocated.
bool plausibleLength(std::uint64_t decoded, std::uint64_t fileLength) {
    const std::uint64_t streamBits = fileLength * 8;
    return decoded * 3 <= streamBits * 7 + 64;
}

// Consumes the stream from the end of the file towards its start. Bits come
// from the low end of each big-endian word; the first bit read becomes the
// most significant bit of the number.
class BackwardBitReader {
public:
    BackwardBitReader(std::span<const std::uint8_t> file, std::size_t position, unsigned unusedBits)
        : file_(file), position_(position) {
        loadWord();
        bitsLeft_ = 32 - unusedBits;
        buffer_ >>= unusedBits;
    }

    std::uint32_t read(unsigned count) {
        std::uint32_t result = 0;
        for (unsigned i = 0; i < count; ++i) {
            result = (result << 1) | (buffer_ & 1u);
            buffer_ >>= 1;
            if (--bitsLeft_ == 0) {
                loadWord();
                bitsLeft_ = 32;
            }
        }
        return result;
    }

    // Set once the stream ran out below the start of the file.
    bool exhausted() const { return exhausted_; }

private:
    void loadWord() {
        if (position_ < 4) {
            exhausted_ = true;  // keeps the remaining (zero) bits
            return;
        }
        position_ -= 4;
        const std::uint8_t* p = file_.data() + position_;
        buffer_ = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
                  std::uint32_t{p[3]};
    }

    std::span<const std::uint8_t> file_;
    std::size_t position_;
    std::uint32_t buffer_ = 0;
    unsigned bitsLeft_ = 32;
    bool exhausted_ = false;
};

}  // namespace

bool PowerPackerDecoder::recognise(std::span<const std::uint8_t> header) {
    wasPacked_ = false;
    decodedLength_ = 0;
    if (header.size() < 4 || std::memcmp(header.data(), "PP20", 4) != 0) {
        message_ = kNotPacked;
        return false;
    }
    for (const Efficiency& e : kEfficiencies) {
        if (header.size() >= kHeaderLength && std::memcmp(header.data() + 4, e.widths, 4) == 0) {
            std::copy(std::begin(e.widths), std::end(e.widths), offsetWidths_);
            efficiencyMessage_ = e.message;
            wasPacked_ = true;
            return true;
        }
    }
    message_ = kUnknownTable;
    return false;
}

bool PowerPackerDecoder::decode(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& output) {
    if (!recognise(file.first(std::min(file.size(), kHeaderLength)))) {
        return false;
    }
    return unpack(file, output);
}

bool PowerPackerDecoder::decode(std::istream& input, std::vector<std::uint8_t>& output) {
    auto rewind = [&input] {
        input.clear();
        input.seekg(0, std::ios::beg);
    };
    rewind();
    std::uint8_t header[kHeaderLength] = {};
    input.read(reinterpret_cast<char*>(header), kHeaderLength);
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(input.gcount(), 0));
    if (!recognise({header, got})) {
        rewind();
        return false;
    }

    // The output is at most 16 MiB (a 24-bit length), so no real packed file
    // comes near this limit; it keeps lengths within the loader's 32 bits.
    std::vector<std::uint8_t> file;
    std::uint64_t length = 0;
    const FileReadResult read = readWholeFile(input, std::numeric_limits<std::uint32_t>::max(), file, length);
    rewind();
    if (read != FileReadResult::ok) {
        // A file that cannot be read to its end has an incomplete stream.
        message_ = read == FileReadResult::tooLarge ? kNoMemory : kCorrupt;
        return false;
    }
    return unpack({file.data(), static_cast<std::size_t>(length)}, output);
}

bool PowerPackerDecoder::unpack(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& output) {
    const std::size_t length = file.size();
    if (length < kHeaderLength + kTrailerLength) {
        message_ = kCorrupt;
        return false;
    }
    const std::uint8_t* trailer = file.data() + length - kTrailerLength;
    decodedLength_ = (std::uint32_t{trailer[0]} << 16) | (std::uint32_t{trailer[1]} << 8) | trailer[2];
    const unsigned unusedBits = trailer[3];
    if (unusedBits > 31 || !plausibleLength(decodedLength_, length)) {
        message_ = kCorrupt;
        return false;
    }

    std::vector<std::uint8_t> out;
    try {
        out.resize(decodedLength_);
    } catch (const std::bad_alloc&) {
        message_ = kNoMemory;
        return false;
    }

    BackwardBitReader bits(file, length - kTrailerLength, unusedBits);
    std::size_t write = out.size();
    bool corrupt = false;
    for (;;) {
        if (bits.read(1) == 0) {
            // A literal run of count + 1 bytes; a count of 3 is extended in
            // steps of up to 3 for as long as the step read is 3.
            std::uint32_t count = bits.read(2);
            if (count == 3) {
                std::uint32_t step;
                do {
                    step = bits.read(2);
                    count += step;
                } while (step == 3 && !bits.exhausted());
            }
            for (std::uint32_t i = 0; i <= count; ++i) {
                if (write == 0) {
                    corrupt = true;
                    break;
                }
                out[--write] = static_cast<std::uint8_t>(bits.read(8));
            }
        }
        if (!corrupt && write > 0) {
            // A match: the class picks the offset width and the base length;
            // class 3 carries its own length and may use a short 7-bit offset.
            const std::uint32_t matchClass = bits.read(2);
            unsigned width = offsetWidths_[matchClass];
            std::uint32_t matchLength = matchClass + 2;
            std::uint32_t offset;
            if (matchClass == 3) {
                if (bits.read(1) == 0) {
                    width = 7;
                }
                offset = bits.read(width);
                std::uint32_t step = bits.read(3);
                matchLength = step + 5;
                while (step == 7 && !bits.exhausted()) {
                    step = bits.read(3);
                    matchLength += step;
                }
            } else {
                offset = bits.read(width);
            }
            for (std::uint32_t i = 0; i < matchLength; ++i) {
                if (write == 0) {
                    corrupt = true;
                    break;
                }
                --write;
                const std::size_t source = write + offset + 1;
                if (source >= out.size()) {
                    corrupt = true;  // refers to bytes past the end of the output
                    break;
                }
                out[write] = out[source];
            }
        }
        if (corrupt || bits.exhausted()) {
            message_ = kCorrupt;
            return false;
        }
        if (write == 0) {
            break;
        }
    }
    output = std::move(out);
    message_ = efficiencyMessage_;
    return true;
}

}  // namespace resonote
