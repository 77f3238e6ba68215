// MidiEvent: one buffered event of the MIDI writer's single track.
//
// The writer stamps every event with the tick converter's time when it is
// created and keeps the whole conversion in memory; delta ticks are worked
// out only when the file is written, once the tempo is known. Every channel
// message carries its own status byte (no running status), so an event is
// at most three bytes: a record of fixed size, no allocation per event.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace resonote {

struct MidiEvent {
    // Status bytes (channel in the low nibble).
    static constexpr std::uint8_t kNoteOff = 0x80;
    static constexpr std::uint8_t kNoteOn = 0x90;
    static constexpr std::uint8_t kController = 0xB0;
    static constexpr std::uint8_t kProgramChange = 0xC0;
    static constexpr std::uint8_t kPitchWheel = 0xE0;
    static constexpr std::uint8_t kMeta = 0xFF;
    static constexpr std::uint8_t kEndOfTrack = 0x2F;

    // Microseconds on the tick converter's time base, in two 32-bit halves.
    // 64 bits because a speed scale of up to 100 stretches a few minutes of
    // music beyond the 71 minutes that 32 bits hold; two halves because a
    // 64-bit field would pad the record from 12 to 16 bytes, and a long
    // conversion keeps hundreds of thousands of them (each fresh page of
    // them costs a page fault).
    std::uint32_t timeLow = 0;
    std::uint32_t timeHigh = 0;
    std::uint8_t length = 0;
    std::array<std::uint8_t, 3> bytes{};

    static MidiEvent make(std::uint64_t time, std::uint8_t length, std::array<std::uint8_t, 3> bytes) {
        return {static_cast<std::uint32_t>(time), static_cast<std::uint32_t>(time >> 32), length, bytes};
    }

    std::uint64_t time() const { return (std::uint64_t{timeHigh} << 32) | timeLow; }
    std::span<const std::uint8_t> message() const { return {bytes.data(), length}; }
    std::uint8_t status() const { return bytes[0]; }
    int channel() const { return bytes[0] & 0x0F; }

    static MidiEvent channelMessage(std::uint64_t time, std::uint8_t status, int channel, std::uint8_t data1,
                                    std::uint8_t data2) {
        return make(time, 3, {static_cast<std::uint8_t>(status | (channel & 0x0F)), data1, data2});
    }
    static MidiEvent noteOn(std::uint64_t time, int channel, std::uint8_t key, std::uint8_t velocity) {
        return channelMessage(time, kNoteOn, channel, key, velocity);
    }
    static MidiEvent noteOff(std::uint64_t time, int channel, std::uint8_t key, std::uint8_t velocity) {
        return channelMessage(time, kNoteOff, channel, key, velocity);
    }
    static MidiEvent controller(std::uint64_t time, int channel, std::uint8_t number, std::uint8_t value) {
        return channelMessage(time, kController, channel, number, value);
    }
    // value: 14 bits, centre 8192; sent low seven bits first.
    static MidiEvent pitchWheel(std::uint64_t time, int channel, int value) {
        return channelMessage(time, kPitchWheel, channel, static_cast<std::uint8_t>(value & 0x7F),
                              static_cast<std::uint8_t>((value >> 7) & 0x7F));
    }
    static MidiEvent programChange(std::uint64_t time, int channel, std::uint8_t program) {
        return make(time, 2, {static_cast<std::uint8_t>(kProgramChange | (channel & 0x0F)), program, 0});
    }
    static MidiEvent endOfTrack(std::uint64_t time) { return make(time, 3, {kMeta, kEndOfTrack, 0x00}); }

    bool operator==(const MidiEvent&) const = default;
};

static_assert(sizeof(MidiEvent) == 12, "the record stays unpadded");

}  // namespace resonote
