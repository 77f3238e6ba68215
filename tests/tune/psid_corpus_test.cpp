// Every .sid file of the shared collection of real tunes: PSID versions 1 to
// 4 and RSID tunes load with the values their header states, BASIC RSID
// tunes are refused with their message. The expected values are taken from
// the header here, independently of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tune/tune.h"
#include "tune/tune_fixtures.h"

using namespace resonote;

namespace {

std::vector<std::filesystem::path> sidFiles(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string extension = entry.path().extension().string();
        // The comparison ignores case, so .SID files count too. The lambda takes an unsigned char
        // because tolower is undefined for negative values.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file() && extension == ".sid") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting gives the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Header numbers are big-endian. The caller must make sure that both bytes exist.
unsigned be16(const fixtures::Bytes& b, std::size_t at) { return static_cast<unsigned>((b[at] << 8) | b[at + 1]); }

// Text fields are 32 bytes apart and may lack a terminator, so at most 31 characters are taken.
std::string field(const fixtures::Bytes& b, std::size_t at) {
    const char* text = reinterpret_cast<const char*>(b.data() + at);
    return std::string(text, strnlen(text, 31));
}

TEST(PsidCorpus, RealTunesLoadWithTheirHeaderValues) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!std::filesystem::is_directory(root)) {
        GTEST_SKIP() << "no shared tunes at " << root;
    }
    int loaded = 0, declined = 0;
    for (const auto& path : sidFiles(root)) {
        SCOPED_TRACE(path.string());
        const fixtures::Bytes file = fixtures::readFile(path.string());
        // The highest fixed offset read below is 123, so this check covers the header reads.
        ASSERT_GE(file.size(), 126u);
        const bool rsid = std::memcmp(file.data(), "RSID", 4) == 0;
        ASSERT_TRUE(rsid || std::memcmp(file.data(), "PSID", 4) == 0);
        const unsigned version = be16(file, 4);
        // Version 1 has no flags word, and its bytes at 118 may already be C64 data.
        const unsigned flags = version >= 2 ? be16(file, 118) : 0;
        Tune tune;
        const bool ok = tune.open(path.string());
        // A reference, not a copy: the speed checks below read it again after each selectSong.
        const TuneInfo& info = tune.info();
        // Bit 1 marks a BASIC tune only in an RSID file; a PSID file with the same bit set must
        // still load.
        if (rsid && (flags & 2)) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(info.statusText, "ERROR: BASIC tunes are not supported (they need the C64 BASIC ROM)");
            ++declined;
            continue;
        }
        ASSERT_TRUE(ok) << info.statusText;
        ++loaded;
        std::size_t dataOffset = be16(file, 6);
        unsigned load = be16(file, 8);
        // A load address of 0 means that the data starts with the real one, low byte first: bytes
        // 00 10 give 0x1000. Those two bytes are not part of the C64 data.
        if (load == 0) {
            load = static_cast<unsigned>(file[dataOffset] | (file[dataOffset + 1] << 8));
            dataOffset += 2;
        }
        // An init address of 0 stands for the load address.
        const unsigned init = be16(file, 10) != 0 ? be16(file, 10) : load;
        // A count of 0 becomes 1, and 300 becomes 256.
        const unsigned songs = std::clamp(be16(file, 14), 1u, 256u);
        const unsigned start = be16(file, 16);
        EXPECT_STREQ(info.formatName, rsid ? "Real C64 one-file format (RSID)" : "PlaySID one-file format (PSID)");
        EXPECT_EQ(info.rsid, rsid);
        EXPECT_EQ(info.formatVersion, version);
        // Every multi-SID tune of the collection names valid, distinct SIDs.
        const unsigned second = version >= 3 && file[122] != 0 ? 0xD000u | (unsigned{file[122]} << 4) : 0;
        // The byte holds the middle two digits of the address: 0x42 gives 0xD420.
        const unsigned third = version >= 4 && file[123] != 0 ? 0xD000u | (unsigned{file[123]} << 4) : 0;
        EXPECT_EQ(info.sidCount, 1 + (second != 0) + (third != 0));
        EXPECT_EQ(info.sidAddresses[1], second);
        EXPECT_EQ(info.sidAddresses[2], third);
        EXPECT_STREQ(info.statusText, "No errors");
        EXPECT_EQ(info.loadAddress, load);
        EXPECT_EQ(info.initAddress, init);
        EXPECT_EQ(info.playAddress, be16(file, 12));
        EXPECT_EQ(info.songCount, songs);
        // A start song outside the range falls back to 1, such as song 5 of 3.
        EXPECT_EQ(info.defaultSong, start >= 1 && start <= songs ? start : 1u);
        EXPECT_EQ(info.title, field(file, 22));
        EXPECT_EQ(info.author, field(file, 54));
        EXPECT_EQ(info.copyright, field(file, 86));
        // Clock is bits 2 and 3, the SID model bits 4 and 5: flags 0x24 give clock 1 and model 2.
        EXPECT_EQ(info.clock, (flags >> 2) & 3);
        EXPECT_EQ(info.sidModel, (flags >> 4) & 3);
        EXPECT_EQ(info.dataFileLength, file.size());
        EXPECT_EQ(info.c64DataLength, file.size() - dataOffset);

        const std::uint32_t speed = (be16(file, 18) << 16) | be16(file, 20);
        for (unsigned song = 1; song <= songs; ++song) {
            tune.selectSong(static_cast<std::uint16_t>(song));
            // Only 32 speed bits exist, so they repeat: song 33 uses bit 0 again. A set bit means
            // 60, a clear one 0.
            EXPECT_EQ(info.songSpeed, (speed >> ((song - 1) % 32)) & 1 ? 60 : 0) << "song " << song;
            EXPECT_TRUE(!rsid || speed == 0);
        }
        std::array<std::uint8_t, c64MemorySize> memory{};
        // Placing must succeed exactly when the data is no larger than the C64 memory.
        EXPECT_EQ(tune.placeInMemory(memory), info.c64DataLength <= c64MemorySize);
    }
    // Without this an empty collection would pass unnoticed.
    EXPECT_GT(loaded, 0);
    RecordProperty("loaded", loaded);
    RecordProperty("declined", declined);
}

}  // namespace

namespace {

// Every file of the collection, whatever it is (tracker songs, databases,
// text, crunched files): it loads as a consistent tune or fails with a
// message, and never reads outside its buffers (the sanitizer run shows it).
TEST(TuneCorpus, EveryFileLoadsOrFailsWithAMessage) {
    const std::filesystem::path root = RESONOTE_SHARED_TUNES_DIR;
    if (!std::filesystem::is_directory(root)) {
        GTEST_SKIP() << "no shared tunes at " << root;
    }
    int loaded = 0, failed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The iterator also yields directories, which are not tunes.
        if (!entry.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        // A fresh object for each file keeps the state of one from hiding a fault in the next.
        Tune tune;
        if (tune.open(entry.path().string())) {
            ++loaded;
            const TuneInfo& info = tune.info();
            EXPECT_STRNE(info.formatName, "N/A");
            EXPECT_STREQ(info.statusText, "No errors");
            EXPECT_GE(info.songCount, 1);
            EXPECT_LE(info.songCount, 256);
            EXPECT_GE(info.defaultSong, 1);
            EXPECT_LE(info.defaultSong, info.songCount);
            // Song 0 asks for the default song, and the call returns the number chosen.
            EXPECT_EQ(tune.selectSong(0), info.defaultSong);
            std::array<std::uint8_t, c64MemorySize> memory{};
            EXPECT_EQ(tune.placeInMemory(memory), info.c64DataLength <= c64MemorySize);
        } else {
            ++failed;
            const std::string status = tune.statusText();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. Failures inside a packed file keep the decompressor's own prefix.
            EXPECT_TRUE(status.rfind("ERROR: ", 0) == 0 || status.rfind("PowerPacker: ", 0) == 0) << status;
            EXPECT_STREQ(tune.info().formatName, "N/A");
        }
    }
    EXPECT_GT(loaded, 0);
    // The collection must contain files of both kinds, otherwise one branch above would go
    // untested.
    EXPECT_GT(failed, 0);
}

}  // namespace
