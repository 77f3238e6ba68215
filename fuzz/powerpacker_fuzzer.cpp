// Feeds arbitrary bytes to the PowerPacker decoder, both from memory and
// through a stream, and checks that the two agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tune/powerpacker.h"

using namespace resonote;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> fromMemory;
    PowerPackerDecoder memoryDecoder;
    const bool memoryOk = memoryDecoder.decode({data, size}, fromMemory);

    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    std::vector<std::uint8_t> fromStream;
    PowerPackerDecoder streamDecoder;
    const bool streamOk = streamDecoder.decode(stream, fromStream);

    if (memoryOk != streamOk || fromMemory != fromStream || memoryDecoder.wasPacked() != streamDecoder.wasPacked() ||
        (memoryOk && fromMemory.size() != memoryDecoder.decodedLength())) {
        std::abort();
    }
    return 0;
}
