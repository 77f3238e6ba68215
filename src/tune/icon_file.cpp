// Amiga icon (".info") tool type reader (placeholder until the format is
// implemented): it declines every file.
#include "tune/tune.h"

bool Tune::readIcon(std::span<const std::uint8_t>, std::span<const std::uint8_t>) {
    info_.formatName = "";
    return false;
}
