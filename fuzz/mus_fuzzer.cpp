// MUS detection (voice lengths, end marks, the PETSCII text lines).
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"

using namespace resonote;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tune tune;
    if (tune.readMus({data, size})) {
        const TuneInfo& info = tune.info();
        for (std::size_t i = 0; i < info.infoStringCount; ++i) {
            if (info.infoStrings[i] != nullptr && std::strlen(info.infoStrings[i]) > 32) {
                std::abort();  // a MUS text line holds at most 32 characters
            }
        }
        selectEverySong(tune);
    }
    return 0;
}
