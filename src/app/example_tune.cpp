#include "app/example_tune.h"

#include <array>
#include <cstring>

namespace resonote::app {
namespace {

// 6510 code at $1000 (init) and $1013 (play, once per frame): every 16th
// frame the next note of C4 E4 G4 C5 is started on voice 1 with a triangle
// wave.
constexpr std::array<std::uint8_t, 0x49> kCode = {
    0xA9, 0x0F,              // $1000 LDA #$0F
    0x8D, 0x18, 0xD4,        //       STA $D418   volume 15
    0xA9, 0x09,              //       LDA #$09
    0x8D, 0x05, 0xD4,        //       STA $D405   attack 0, decay 9
    0xA9, 0x00,              //       LDA #$00
    0x8D, 0x06, 0xD4,        //       STA $D406   sustain 0, release 0
    0x8D, 0x40, 0x10,        //       STA $1040   frame counter
    0x60,                    //       RTS
    0xEE, 0x40, 0x10,        // $1013 INC $1040
    0xAD, 0x40, 0x10,        //       LDA $1040
    0x29, 0x0F,              //       AND #$0F
    0xD0, 0x20,              //       BNE $103D   not a 16th frame
    0xAD, 0x40, 0x10,        //       LDA $1040
    0x4A, 0x4A, 0x4A, 0x4A,  // LSR x4
    0x29, 0x03,              //       AND #$03
    0xAA,                    //       TAX
    0xBD, 0x41, 0x10,        //       LDA $1041,X
    0x8D, 0x00, 0xD4,        //       STA $D400   frequency low
    0xBD, 0x45, 0x10,        //       LDA $1045,X
    0x8D, 0x01, 0xD4,        //       STA $D401   frequency high
    0xA9, 0x10,              //       LDA #$10
    0x8D, 0x04, 0xD4,        //       STA $D404   gate off
    0xA9, 0x11,              //       LDA #$11
    0x8D, 0x04, 0xD4,        //       STA $D404   triangle, gate on
    0x60,                    // $103D RTS
    0xEA, 0xEA,              //       padding
    0x00,                    // $1040 frame counter
    0x25, 0x9A, 0xB1, 0x4B,  // $1041 frequency low bytes (PAL)
    0x11, 0x15, 0x19, 0x22,  // $1045 frequency high bytes
};

void putBigEndian16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

void putText(std::vector<std::uint8_t>& out, std::size_t at, const char* text) {
    std::memcpy(out.data() + at, text, std::strlen(text));
}

}  // namespace

std::vector<std::uint8_t> bundledExampleTune() {
    constexpr std::size_t kHeaderLength = 0x7C;
    std::vector<std::uint8_t> file(kHeaderLength, 0);
    putText(file, 0x00, "PSID");
    putBigEndian16(file, 0x04, 2);              // version
    putBigEndian16(file, 0x06, kHeaderLength);  // data offset
    putBigEndian16(file, 0x08, 0);              // load address from the data
    putBigEndian16(file, 0x0A, 0x1000);         // init
    putBigEndian16(file, 0x0C, 0x1013);         // play
    putBigEndian16(file, 0x0E, 1);              // songs
    putBigEndian16(file, 0x10, 1);              // start song
    putText(file, 0x16, "Arpeggio in C");
    putText(file, 0x36, "Resonote example");
    putText(file, 0x56, "2026 MELODEX");
    putBigEndian16(file, 0x76, 0x0014);  // PAL, MOS 6581
    file.push_back(0x00);                // load address $1000
    file.push_back(0x10);
    file.insert(file.end(), kCode.begin(), kCode.end());
    return file;
}

}  // namespace resonote::app
