// The PSID reader on arbitrary bytes.
#include "fuzz/fuzz_input.h"

using namespace resonote;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tune tune;
    if (tune.readPsid({data, size})) {
        selectEverySong(tune);
    }
    return 0;
}
