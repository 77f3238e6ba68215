// C64 Sidplayer MUS reader and player installation (placeholder until the
// format is implemented): it declines every file and installs nothing.
#include "tune/tune.h"

bool Tune::readMus(std::span<const std::uint8_t>) {
    info_.formatName = "";
    return false;
}

void Tune::installMusPlayer(C64MemoryImage) {}
