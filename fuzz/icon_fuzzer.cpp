// The Amiga icon reader, with and without a data file.
#include "fuzz/fuzz_input.h"

using namespace resonote;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const FilePair pair = splitInput(bytes, size);
    {
        Tune detect;
        detect.readIcon({}, pair.companion);
    }
    Tune tune;
    if (tune.readIcon(pair.data, pair.companion)) {
        selectEverySong(tune);
    }
    return 0;
}
