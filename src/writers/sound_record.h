// SoundRecord and WaveSequence: the instrument sounds a tune uses.
//
// A SID tune plays its instruments by switching a voice's waveform while a
// note sounds (a drum: a burst of noise, then a triangle). The note tracker
// records for every note the sequence of waveform bytes it used, and every
// distinct sequence becomes one sound. The MIDI writer receives the record of
// each note's sound, so the records live here; the core fills them.
// Header-only.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "sid/sid_voices.h"

namespace resonote {

// Waveform bytes: the control register AND 0xF6 (gate and test bits removed).
namespace waveform {
inline constexpr std::uint8_t kMask = 0xF6;
inline constexpr std::uint8_t kTriangle = 0x10;
inline constexpr std::uint8_t kNoise = 0x80;  // pure noise, no sync or ring
}  // namespace waveform

// The waveform bytes of one note, in order, no two equal neighbours.
struct WaveSequence {
    static constexpr int kCapacity = 16;

    std::int32_t voice = 0;
    std::int32_t length = 0;
    std::array<std::uint8_t, kCapacity> bytes{};

    bool empty() const { return length == 0; }
    bool full() const { return length >= kCapacity; }
    std::uint8_t back() const { return bytes[static_cast<unsigned>(length - 1)]; }
    void push(std::uint8_t w) { bytes[static_cast<unsigned>(length++)] = w; }
    void pop() { --length; }

    // Two sequences are the same sound when their bytes are equal; the voice
    // does not take part.
    bool sameBytes(const WaveSequence& other) const {
        if (length != other.length) return false;
        for (int i = 0; i < length; ++i)
            if (bytes[static_cast<unsigned>(i)] != other.bytes[static_cast<unsigned>(i)]) return false;
        return true;
    }
};

// An ordered set of the voices, kept as one bit per voice.
class VoiceSet {
public:
    bool empty() const { return bits_ == 0; }
    bool contains(int voice) const { return (bits_ >> voice) & 1u; }
    void insert(int voice) { bits_ = static_cast<Bits>(bits_ | (1u << voice)); }
    int size() const { return std::popcount(bits_); }
    // Removes and returns the smallest voice; the set must not be empty.
    int takeSmallest() {
        const int voice = std::countr_zero(bits_);
        bits_ = static_cast<Bits>(bits_ & ~(1u << voice));
        return voice;
    }
    bool operator==(const VoiceSet&) const = default;

private:
    using Bits = std::uint16_t;
    static_assert(kMaxVoiceCount <= 16, "one bit per voice");
    Bits bits_ = 0;
};

struct SoundRecord {
    std::int32_t index = 0;   // position among the known sequences and the records
    std::int32_t count = 0;   // weight: how often notes of this sound were finished
    bool hasNoise = false;    // the sequence contains 0x80
    bool shared = false;      // one channel for all voices (channel assignment only)
    std::int32_t length = 0;  // number of bytes after trimming
    WaveSequence sequence;
    VoiceSet voices;  // voices on which notes of this sound were played

    // Noise and nothing else: a drum or a hiss, never a pitch.
    bool pureNoise() const { return hasNoise && length == 1; }
};

}  // namespace resonote
