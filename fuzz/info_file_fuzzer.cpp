// The info text file reader, with and without a data file, and the writer:
// whatever the reader accepted must be written as a file it accepts again.
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tests/tune/tune_file_writers.h"

using namespace resonote;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const FilePair pair = splitInput(bytes, size);
    {
        Tune detect;
        detect.readInfoFile({}, pair.companion);
    }
    Tune tune;
    if (!tune.readInfoFile(pair.data, pair.companion)) {
        return 0;
    }
    selectEverySong(tune);
    std::ostringstream out;
    if (!fixtures::writeInfoFile(tune, out)) {
        std::abort();
    }
    const std::string text = out.str();
    Tune again;
    if (!again.readInfoFile(pair.data, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) ||
        again.info().playAddress != tune.info().playAddress || again.info().songCount != tune.info().songCount) {
        std::abort();
    }
    return 0;
}
