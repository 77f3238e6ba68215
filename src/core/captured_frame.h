// CapturedFrame: the SID state after one play call of the first pass.
//
// The first pass appends one record per play call; the replay writes each
// one back into the emulation and drives the writer from it. The record is a
// plain aggregate of fixed-size arrays so that a 180-second song (9000
// frames at 50 Hz) stays a single contiguous block copied by byte moves.
#pragma once

#include <array>
#include <cstdint>

#include "sid/sid_voices.h"

namespace resonote {

struct CapturedFrame {
    static constexpr int kSidRegisterCount = 25;     // $D400..$D418
    static constexpr int kSampleRegisterCount = 12;  // $D41D-F, $D43D-F, $D45D-F, $D47D-F

    // The fields go from the widest to the narrowest, so that the record
    // has no padding (76 bytes): a 180-second song keeps 9000 of them, and
    // every fresh page of them costs a page fault.
    std::int32_t seconds = 0;       // clock's whole seconds when the frame began
    std::int32_t microseconds = 0;  // microseconds within that second
    // Per voice: the sound of the note that starts in this frame, or -1 when
    // no note starts here or the note never selected a waveform.
    std::array<std::int32_t, kVoiceCount> soundIndex = noSounds();
    std::int32_t envelopeTicks = 0;  // envelope generator steps of this frame (0..65535)
    // Per voice: the frames from this one on that keep the gate and the
    // same note (see markSteadyPitches); 0 unless the held-pitch mode asks.
    std::array<std::uint16_t, kVoiceCount> steadyFrames{};
    // Per voice: 1 when the note that starts here opens mostly with noise
    // (a drum hit, see NoteOpening).
    std::array<std::uint8_t, kVoiceCount> noiseNote{};
    std::array<std::uint8_t, kVoiceCount> gateSetWritten{};
    std::array<std::uint8_t, kVoiceCount> gateClearWritten{};
    std::array<std::uint8_t, kSidRegisterCount> sidRegisters{};
    std::array<std::uint8_t, kSampleRegisterCount> sampleRegisters{};

    std::uint8_t reg(int offset) const { return sidRegisters[static_cast<unsigned>(offset)]; }
    // A voice's control register (waveform, test, ring, sync, gate).
    std::uint8_t control(int voice) const { return reg(7 * voice + 4); }

    bool operator==(const CapturedFrame&) const = default;

private:
    static constexpr std::array<std::int32_t, kVoiceCount> noSounds() {
        std::array<std::int32_t, kVoiceCount> none{};
        none.fill(-1);
        return none;
    }
};

static_assert(sizeof(CapturedFrame) == 76, "the record stays unpadded");

}  // namespace resonote
