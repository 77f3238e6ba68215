// VoiceState and the gate-write flags: the per-voice SID state that the
// emulation and the conversion core share (the writers get a copy of the
// values they read, writers/voice_values.h).
//
// The memory map sets the gate-write flags whenever the tune writes a SID
// register, the processor clears the three voices' flags when a routine call
// begins, and the conversion core copies them into its frame snapshots. The
// flags exist because the register values after a play call cannot show a
// note that was stopped and restarted inside that call (the classic "hard
// restart": gate cleared and set again before the frame ends).
//
// One VoiceState per voice (0..2, register bases $D400, $D407, $D40E, and
// 3..8 for the voices of a second and third SID) holds
// the replay's view of the voice and the envelope generator's working values.
// The record is a plain value: the sync links are voice numbers, not
// pointers, so a copied array of records still makes sense.
#pragma once

#include <array>
#include <cstdint>

#include "sid/sid_voices.h"

namespace resonote {

struct VoiceState;
struct EnvelopeTables;

// One tick of a voice's envelope generator. The operation for the current
// state is stored in the record and called through it, so the per-tick path
// never chooses again; the tables are those built for the engine's sample
// rate.
using EnvelopeStep = void (*)(VoiceState& voice, const EnvelopeTables& tables);

struct VoiceState {
    std::uint32_t frequency = 0;   // the 16-bit frequency register, as set by the replay
    std::uint16_t pulseWidth = 0;  // 12 bits
    std::uint8_t control = 0;      // VoiceControl bits
    std::uint8_t attackDecay = 0;
    std::uint8_t sustainRelease = 0;
    std::uint8_t syncTarget = 0;  // voice this one synchronises and ring-modulates
    std::uint8_t syncSource = 0;  // voice that synchronises and ring-modulates this one
    std::uint8_t syncPitch = 0;   // the replay replaced the frequency by the source's
    std::uint8_t envelopeState = EnvelopeState::kSilent;
    std::uint8_t gateSetWritten = 0;  // copies of the frame's gate-write flags
    std::uint8_t gateClearWritten = 0;
    EnvelopeStep envelopeStep = nullptr;
    std::uint32_t envelopeCounter = 0;  // 16.16 fixed point; integer part = curve position
    std::uint32_t envelopeRate = 0;     // 16.16, added to the counter per tick
    std::uint8_t envelopeLevel = 0;     // 0..255
    std::uint8_t sustainLevel = 0;      // 0..255

    // The sync ring of each SID: voice 0 is synchronised by voice 2 and
    // synchronises voice 1, and so on round the chip's three voices.
    static constexpr std::uint8_t syncSourceOf(int voice) {
        return static_cast<std::uint8_t>(voice - voice % kVoiceCount + (voice % kVoiceCount + 2) % kVoiceCount);
    }
    static constexpr std::uint8_t syncTargetOf(int voice) {
        return static_cast<std::uint8_t>(voice - voice % kVoiceCount + (voice % kVoiceCount + 1) % kVoiceCount);
    }

    // The silent record of a SID reset: everything 0 except the links and the
    // state; no envelope step is chosen (the replay chooses one before the
    // first tick).
    static constexpr VoiceState silent(int voice) {
        VoiceState v;
        v.syncTarget = syncTargetOf(voice);
        v.syncSource = syncSourceOf(voice);
        return v;
    }
};

// Write flags of the 29 SID registers ($D400-$D41C and their mirrors). For
// every register the memory map records whether, since the flags were last
// cleared, a value with bit 0 set and/or a value with bit 0 clear was
// written. Only the three control registers' flags are read: they are the
// voices' gate-write flags.
struct SidWriteFlags {
    static constexpr int kRegisterCount = 29;

    std::array<std::uint8_t, kRegisterCount> setWritten{};
    std::array<std::uint8_t, kRegisterCount> clearWritten{};

    static constexpr int controlRegister(int voice) { return 4 + 7 * voice; }

    void record(unsigned reg, std::uint8_t value) {
        setWritten[reg] |= static_cast<std::uint8_t>(value & 1);
        clearWritten[reg] |= static_cast<std::uint8_t>(~value & 1);
    }

    std::uint8_t gateSetWritten(int voice) const { return setWritten[static_cast<unsigned>(controlRegister(voice))]; }
    std::uint8_t gateClearWritten(int voice) const {
        return clearWritten[static_cast<unsigned>(controlRegister(voice))];
    }
    void setGateFlags(int voice, std::uint8_t set, std::uint8_t clear) {
        setWritten[static_cast<unsigned>(controlRegister(voice))] = set;
        clearWritten[static_cast<unsigned>(controlRegister(voice))] = clear;
    }

    // The six flags of the control registers; the other registers' flags
    // keep their values.
    void clearGateFlags() {
        for (int voice = 0; voice < kVoiceCount; ++voice) setGateFlags(voice, 0, 0);
    }
};

}  // namespace resonote
