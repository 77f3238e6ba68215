// Building Sidplayer music files in tests, pair by pair.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mus {

using Bytes = std::vector<std::uint8_t>;

// Length codes of byte 1 of a note pair, and its modifier bits.
enum : std::uint8_t {
    kUtility = 0x04,
    kWhole = 0x08,
    kHalf = 0x0C,
    kQuarter = 0x10,
    kEighth = 0x14,
    kSixteenth = 0x18,
    kThirtySecond = 0x1C,
    // Same value as kDot: with no length bits set, the dot bit alone means a sixty-fourth, so
    // OR-ing kDot into this code changes nothing.
    kSixtyFourth = 0x20,
    kDot = 0x20,
    kTriplet = 0x80,
    // Both modifier bits together, kDot | kTriplet, so a dotted triplet cannot be written.
    kDoubleDot = 0xA0,
    kTie = 0x40,
};

// Pitch byte: letter "CDEFGAB" index 1-7, octave 0-7, accidental +1/0/-1.
inline std::uint8_t pitch(char letter, int octave, int accidental = 0) {
    // The leading '?' moves C to index 1. The search has no end check, so the letter must be one
    // of the seven capitals.
    const char* letters = "?CDEFGAB";
    int index = 1;
    while (letters[index] != letter) {
        ++index;
    }
    // Sharp is 1, natural 2, flat 3. As this is never 0, no pitch byte equals the 0 that rest()
    // writes. A-4 natural gives 2 << 6 | 3 << 3 | 6 = 0x9E.
    const int acc = accidental > 0 ? 1 : accidental < 0 ? 3 : 2;
    return static_cast<std::uint8_t>(acc << 6 | (7 - octave) << 3 | index);
}

// Collects one voice's data in playing order. Each command appends two bytes through pair() and
// returns the voice, so calls chain. Arguments are not range-checked: a value too wide for its
// field spills into neighbouring bits or is cut to a byte.
struct Voice {
    Bytes bytes;
    Voice& pair(int b1, int b2) {
        bytes.push_back(static_cast<std::uint8_t>(b1));
        bytes.push_back(static_cast<std::uint8_t>(b2));
        return *this;
    }
    Voice& note(int length, char letter, int octave, int accidental = 0) {
        return pair(length, pitch(letter, octave, accidental));
    }
    Voice& rest(int length) { return pair(length, 0); }
    Voice& absolute(char letter, int octave) { return pair(0x00, pitch(letter, octave)); }
    Voice& tem(int v) { return pair(0x06, v); }
    Voice& utl(int v) { return pair(0x16, v); }
    Voice& utv(int v) { return pair(0xF6, v); }
    Voice& pnt(int v) { return pair(0x26, v); }
    Voice& hed(int v) { return pair(0x36, v); }
    Voice& tal() { return pair(0x01, 0x0F); }
    // Numbers from 16 use a second form with bit 7 set, which leaves three bits for n - 16, so 23
    // is the highest. def(1) writes 0x16, def(17) writes 0x93; cal() splits at the same point.
    Voice& def(int n) { return n < 16 ? pair(0x01, n << 4 | 0x06) : pair(0x01, 0x80 | (n - 16) << 4 | 0x03); }
    Voice& cal(int n) { return n < 16 ? pair(0x01, n << 4 | 0x02) : pair(0x01, 0x80 | (n - 16) << 4 | 0x0B); }
    Voice& end() { return pair(0x01, 0x2F); }
    Voice& hlt() { return pair(0x01, 0x4F); }
    Voice& wav(int w) { return pair(0x01, w << 5 | 0x07); }
    Voice& pw(int v) { return pair((v >> 8) << 4 | 0x02, v & 0xFF); }
    Voice& atk(int v) { return pair(0x01, v << 3 | 0x04); }
    Voice& dcy(int v) { return pair(0x01, v << 4); }
    // Same layout as atk(), with bit 7 telling the two apart: atk(3) writes 0x1C, sus(12) writes
    // 0xE4.
    Voice& sus(int v) { return pair(0x01, 0x80 | v << 3 | 0x04); }
    Voice& rls(int v) { return pair(0x01, v << 4 | 0x08); }
    Voice& vol(int v) { return pair(0x01, v << 4 | 0x0E); }
    Voice& bmp(bool down) { return pair(0x01, down ? 0x0B : 0x03); }
    Voice& vdp(int v) { return pair(0x76, v); }
    Voice& vrt(int v) { return pair(0x86, v); }
    // A 14-bit value: the upper six bits sit above the two tag bits of byte 1. por(400) writes
    // 0x07, 0x90.
    Voice& por(int v) { return pair((v >> 8) << 2 | 0x03, v & 0xFF); }
    // A signed 12-bit value in two's complement: dtn(-20) writes 0xFA, 0xEC.
    Voice& dtn(int v) { return pair(((v >> 8) & 0x0F) << 4 | 0x0A, v & 0xFF); }
    Voice& ps(int v) { return pair(0x56, v & 0xFF); }
    Voice& fs(int v) { return pair(0x66, v & 0xFF); }
    Voice& fc(int v) { return pair(0x0E, v); }
    Voice& aut(int v) { return pair(0x96, v & 0xFF); }
    Voice& res(int v) { return pair(0x01, v << 4 | 0x0A); }
    Voice& fm(int v) { return pair(0x01, v << 5 | 0x17); }
    // The index must stay within 1 to 7: 0 gives the bytes of bmp(), and 8 upwards those of def()
    // and cal() from 16.
    Voice& toggle(int index, bool on) { return pair(0x01, index << 4 | (on ? 0x0B : 0x03)); }
    Voice& flt(bool on) { return toggle(1, on); }
    Voice& rng(bool on) { return toggle(2, on); }
    Voice& snc(bool on) { return toggle(3, on); }
    Voice& fx(bool on) { return toggle(4, on); }
    Voice& voice3Off(bool on) { return toggle(5, on); }
    // The argument is reversed against the other toggles: true switches the effect off.
    Voice& pv(bool off) { return toggle(7, off); }
    // A signed 10-bit value whose low two bits go to the top of byte 1: jif(-72) writes 0x3E,
    // 0xEE.
    Voice& jif(int v) { return pair((v & 3) << 6 | 0x3E, (v >> 2) & 0xFF); }
    Voice& tps(int semitones) {
        if (semitones >= 0) {
            // Octaves count down from 7 here, so tps(14) writes 2 << 4 | 6 << 1 = 0x2C and tps(0)
            // writes 0x0E.
            return pair(0xA6, (semitones % 12) << 4 | (7 - semitones / 12) << 1);
        }
        const int m = -semitones;
        // Downwards, bit 0 is set and the semitones count back from 11: tps(-13) writes 10 << 4 |
        // 1 << 1 | 1 = 0xA3.
        return pair(0xA6, (11 - m % 12) << 4 | (m / 12) << 1 | 1);
    }
    // Pairs that change nothing audible or belong to the Enhanced Sidplayer.
    Voice& inaudible() {
        // None of these may take up time: the timing fixture puts the run between notes, even
        // inside a repeat, and expects the note starts unmoved.
        return pair(0x1E, 0x05)  // measure number
            .pair(0x46, 0x01)    // lyrics flag
            .pair(0xB6, 0x00)    // AUX
            .pair(0xC6, 0x10)    // pulse vibrato depth
            .pair(0xD6, 0x02)    // pulse vibrato rate
            .pair(0xE6, 0x20)    // MAX
            .pair(0x6E, 0x03)    // SCA
            .pair(0x2E, 0x05)    // RTP
            .pair(0x4E, 0x04)    // HLD
            .pair(0x01, 0x1F)    // SRC
            .pair(0x01, 0x8F)    // DST
            .pair(0x01, 0x63)    // LFO
            .pair(0x01, 0x09)    // RUP
            .pair(0x01, 0x0D)    // RDN
            .pair(0x05, 0x00)    // byte 1 $05: not defined
            .pair(0x8E, 0x00);   // not defined
    }
};

// A whole file: load address, lengths, voices (HLT is added), text lines.
inline Bytes file(std::array<Voice, 3> voices, const char* text = "FIXTURE\r\r\r\r\r") {
    Bytes result = {0x00, 0x09};
    for (Voice& voice : voices) {
        // Added before the length is taken, so the length includes it and an empty voice still has
        // two bytes. The array is a copy, so the caller's voices stay as they were.
        voice.hlt();
        result.push_back(static_cast<std::uint8_t>(voice.bytes.size()));
        result.push_back(static_cast<std::uint8_t>(voice.bytes.size() >> 8));
    }
    // A second loop, because all three lengths must stand before the first voice's data.
    for (const Voice& voice : voices) {
        result.insert(result.end(), voice.bytes.begin(), voice.bytes.end());
    }
    for (const char* c = text; *c != 0; ++c) {
        result.push_back(static_cast<std::uint8_t>(*c));
    }
    result.push_back(0);
    return result;
}

}  // namespace mus
