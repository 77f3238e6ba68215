// Small tune files built inside the tests (and the scratch folder to put
// them in, support/scratch_folder.h).
//
// PsidFields is the PSID header as named fields with the values of a valid,
// ordinary version 2 tune; a test changes one field and builds the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/scratch_folder.h"
#include "tune/psid_header.h"

using namespace resonote;

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

namespace psid = psid_header;

struct PsidFields {
    std::string magic = "PSID";
    std::uint16_t version = 2;
    std::uint16_t dataOffset = 124;
    std::uint16_t loadAddress = 0x1000;
    std::uint16_t initAddress = 0x1000;
    std::uint16_t playAddress = 0x1003;
    std::uint16_t songs = 3;
    std::uint16_t startSong = 2;
    std::uint32_t speed = 0x00000002;  // song 2 on the CIA timer
    std::string name = "Test Tune";
    std::string author = "A. Tester";
    std::string copyright = "2026 Resonote";
    std::uint8_t flagsHigh = 0;
    std::uint8_t flags = 0x14;  // PAL (bits 2-3 = 1), 6581 (bits 4-5 = 1)
    std::uint8_t relocStartPage = 0x04;
    std::uint8_t relocPageCount = 0x08;
    std::uint16_t reserved = 0x1234;
};

inline void putBigEndian16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

inline void putText(Bytes& bytes, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && i < 32; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(text[i]);
    }
}

// Ten bytes of C64 data: code-like, no byte repeats the load address.
inline Bytes sampleData() { return {0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0x60, 0xEA, 0xEA, 0x60, 0x42}; }

// The whole file: the 124-byte header cut or padded to `dataOffset`, then
// `data` (which carries the load address itself when loadAddress is 0).
inline Bytes psidFile(const PsidFields& f, const Bytes& data = sampleData()) {
    Bytes file(psid::version2Length, 0);
    for (std::size_t i = 0; i < f.magic.size() && i < 4; ++i) {
        file[psid::magic + i] = static_cast<std::uint8_t>(f.magic[i]);
    }
    putBigEndian16(file, psid::version, f.version);
    putBigEndian16(file, psid::dataOffset, f.dataOffset);
    putBigEndian16(file, psid::loadAddress, f.loadAddress);
    putBigEndian16(file, psid::initAddress, f.initAddress);
    putBigEndian16(file, psid::playAddress, f.playAddress);
    putBigEndian16(file, psid::songs, f.songs);
    putBigEndian16(file, psid::startSong, f.startSong);
    putBigEndian16(file, psid::speed, static_cast<std::uint16_t>(f.speed >> 16));
    putBigEndian16(file, psid::speed + 2, static_cast<std::uint16_t>(f.speed));
    putText(file, psid::name, f.name);
    putText(file, psid::author, f.author);
    putText(file, psid::copyright, f.copyright);
    file[psid::flags] = f.flagsHigh;
    file[psid::flags + 1] = f.flags;
    file[psid::relocStartPage] = f.relocStartPage;
    file[psid::relocPageCount] = f.relocPageCount;
    putBigEndian16(file, psid::reserved, f.reserved);
    file.resize(f.dataOffset, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A PSID v2 file of one song, PAL, whose 6510 code is loaded at $1000 (the
// load address is the first two bytes of the data).
inline Bytes codePsid(const Bytes& code, const std::string& name = "Test", std::uint16_t init = 0x1000,
                      std::uint16_t play = 0x1001, std::uint32_t speed = 0) {
    PsidFields fields;
    fields.loadAddress = 0;
    fields.initAddress = init;
    fields.playAddress = play;
    fields.songs = 1;
    fields.startSong = 1;
    fields.speed = speed;
    fields.name = name;
    fields.author = fields.copyright = "";
    fields.flags = 0;
    fields.relocStartPage = fields.relocPageCount = 0;
    fields.reserved = 0;
    Bytes data{0x00, 0x10};
    data.insert(data.end(), code.begin(), code.end());
    return psidFile(fields, data);
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fixtures
