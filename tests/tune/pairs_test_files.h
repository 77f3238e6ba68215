// Helpers for the two-file tests: turning a loaded PSID tune into a data file
// with its info text file or its Amiga icon, and a comparison of what two Tunes say about the same music.
#pragma once

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tune/icon_test_builder.h"
#include "tune/tune.h"
#include "tune/tune_file_writers.h"

using namespace resonote;

namespace pairtest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kPsidFormat[] = "PlaySID one-file format (PSID)";
inline constexpr char kInfoFormat[] = "Raw plus MELODEX ASCII text file (SID)";
inline constexpr char kIconFormat[] = "Raw plus PlaySID icon tooltype file (INFO)";

// The raw data file of a loaded tune: load address (little-endian), then the
// C64 data.
inline Bytes dataFileOf(const Tune& tune) {
    const auto cache = tune.cachedData();
    const std::uint16_t load = tune.info().loadAddress;
    const auto c64Data = cache.subspan(std::min<std::size_t>(tune.dataOffset(), cache.size()));
    Bytes data(2 + c64Data.size());
    data[0] = static_cast<std::uint8_t>(load & 0xFF);
    data[1] = static_cast<std::uint8_t>(load >> 8);
    std::copy(c64Data.begin(), c64Data.end(), data.begin() + 2);
    return data;
}

inline std::string infoFileOf(Tune& tune) {
    std::ostringstream out;
    EXPECT_TRUE(fixtures::writeInfoFile(tune, out));
    return out.str();
}

inline std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// The speed bits of songs 1 to 32, read back through selectSong.
inline std::uint32_t speedWordOf(Tune& tune) {
    std::uint32_t word = 0;
    const int songs = std::min<int>(tune.info().songCount, 32);
    for (int song = 1; song <= songs; ++song) {
        tune.selectSong(static_cast<std::uint16_t>(song));
        if (tune.info().songSpeed == 60) {
            word |= std::uint32_t{1} << (song - 1);
        }
    }
    return word;
}

inline Bytes iconFileOf(Tune& tune) {
    const TuneInfo& info = tune.info();
    auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
    icontest::IconLayout layout;
    layout.toolTypes = {
        icontest::withNul("FILETYPE=PlaySID"),
        icontest::withNul("ADDRESS=0000," + hex(info.initAddress, 4) + "," + hex(info.playAddress, 4)),
        icontest::withNul("SONGS=" + std::to_string(info.songCount) + "," + std::to_string(info.defaultSong)),
        icontest::withNul("SPEED=" + hex(speedWordOf(tune), 8)),
        icontest::withNul("NAME=" + text(info.title)),
        icontest::withNul("AUTHOR=" + text(info.author)),
        icontest::withNul("COPYRIGHT=" + text(info.copyright)),
    };
    if (info.needsMusPlayer) {
        layout.toolTypes.push_back(icontest::withNul("SIDSONG=YES"));
    }
    return icontest::buildIcon(layout);
}

inline std::array<std::uint8_t, 0x10000> memoryOf(Tune& tune) {
    std::array<std::uint8_t, 0x10000> memory{};
    EXPECT_TRUE(tune.placeInMemory(memory));
    return memory;
}

inline std::string textOf(const char* t) { return t != nullptr ? t : "(none)"; }

// Everything a two-file, packed or rewritten copy can carry must equal the original's:
// addresses, songs, per-song speeds, texts and the C64 data itself. (The
// PSID-only flags, such as the video standard, have no place in those files.)
inline void expectSameTune(Tune& original, Tune& copy, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(copy.ok()) << copy.statusText();
    const TuneInfo a = original.info();
    const TuneInfo b = copy.info();
    EXPECT_STREQ(b.statusText, "No errors");
    EXPECT_EQ(a.loadAddress, b.loadAddress);
    EXPECT_EQ(a.initAddress, b.initAddress);
    EXPECT_EQ(a.playAddress, b.playAddress);
    EXPECT_EQ(a.songCount, b.songCount);
    EXPECT_EQ(a.defaultSong, b.defaultSong);
    EXPECT_EQ(a.needsMusPlayer, b.needsMusPlayer);
    EXPECT_EQ(a.loadAddressRepeated, b.loadAddressRepeated);
    EXPECT_EQ(a.c64DataLength, b.c64DataLength);
    EXPECT_EQ(a.infoStringCount, b.infoStringCount);
    EXPECT_EQ(textOf(a.title), textOf(b.title));
    EXPECT_EQ(textOf(a.author), textOf(b.author));
    EXPECT_EQ(textOf(a.copyright), textOf(b.copyright));
    for (int song = 1; song <= a.songCount; ++song) {
        original.selectSong(static_cast<std::uint16_t>(song));
        copy.selectSong(static_cast<std::uint16_t>(song));
        if (original.info().songSpeed != copy.info().songSpeed) {
            ADD_FAILURE() << "song " << song << " speed " << int(original.info().songSpeed) << " vs "
                          << int(copy.info().songSpeed);
            break;
        }
    }
    EXPECT_TRUE(memoryOf(original) == memoryOf(copy)) << "C64 memory differs";
}

}  // namespace pairtest
