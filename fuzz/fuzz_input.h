// Shared by the fuzz targets: a Tune whose readers may be called on bare
// buffers, and a split of one fuzz input into a data file and a companion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tune/tune.h"

using namespace resonote;

// The first input byte gives the data file's length (0-255); the data file
// follows, the companion (info text or icon) is the rest.
struct FilePair {
    std::span<const std::uint8_t> data;
    std::span<const std::uint8_t> companion;
};

inline FilePair splitInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) {
        return {};
    }
    const std::size_t dataLength = std::min<std::size_t>(bytes[0], size - 1);
    return {{bytes + 1, dataLength}, {bytes + 1 + dataLength, size - 1 - dataLength}};
}

// Every song of an accepted tune must be selectable.
inline void selectEverySong(Tune& tune) {
    const int songs = std::min<int>(tune.info().songCount, Tune::maxSongs);
    for (int song = 0; song <= songs + 1; ++song) {
        tune.selectSong(static_cast<std::uint16_t>(song));
    }
}
