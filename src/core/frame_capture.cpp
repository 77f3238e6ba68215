/*
 * Copies SID registers and gate-write flags between the emulation's I/O image and a CapturedFrame,
 * in both directions. The main SID and the extra SIDs go through the same two helpers and differ
 * only in the offset and the flag set passed in. The sample registers belong to the main-SID
 * functions alone. Capture and restore must cover the same fields, or a replayed frame would
 * differ from the recorded one.
 */
#include "core/frame_capture.h"

#include <algorithm>

#include "c64/c64_memory.h"

namespace resonote {

namespace {

// An offset from ioImage(), which is indexed by the full C64 address, not from the start of the
// I/O area.
constexpr std::uint16_t kSidBase = 0xD400;
// The PlaySID sample registers 29-31 of the first four SID mirrors.
constexpr std::uint16_t kSampleRegisters[CapturedFrame::kSampleRegisterCount] = {
    0xD41D, 0xD41E, 0xD41F, 0xD43D, 0xD43E, 0xD43F, 0xD45D, 0xD45E, 0xD45F, 0xD47D, 0xD47E, 0xD47F,
};

void copyRegistersOut(const std::uint8_t* registers, const SidWriteFlags& flags, CapturedFrame& frame) {
    std::copy_n(registers, CapturedFrame::kSidRegisterCount, frame.sidRegisters.begin());
    for (int voice = 0; voice < kVoiceCount; ++voice) {
        frame.gateSetWritten[static_cast<unsigned>(voice)] = flags.gateSetWritten(voice);
        frame.gateClearWritten[static_cast<unsigned>(voice)] = flags.gateClearWritten(voice);
    }
}

void copyRegistersIn(const CapturedFrame& frame, std::uint8_t* registers, SidWriteFlags& flags) {
    std::copy_n(frame.sidRegisters.begin(), CapturedFrame::kSidRegisterCount, registers);
    for (int voice = 0; voice < kVoiceCount; ++voice)
        flags.setGateFlags(voice, frame.gateSetWritten[static_cast<unsigned>(voice)],
                           frame.gateClearWritten[static_cast<unsigned>(voice)]);
}

}  // namespace

void captureFrame(const C64Memory& memory, CapturedFrame& frame) {
    const std::uint8_t* io = memory.ioImage();
    copyRegistersOut(io + kSidBase, memory.writeFlags(), frame);
    for (int i = 0; i < CapturedFrame::kSampleRegisterCount; ++i)
        frame.sampleRegisters[static_cast<unsigned>(i)] = io[kSampleRegisters[i]];
}

void restoreFrame(const CapturedFrame& frame, C64Memory& memory) {
    std::uint8_t* io = memory.ioImage();
    copyRegistersIn(frame, io + kSidBase, memory.writeFlags());
    // The block copied above ends at $D418 and the sample registers begin at $D41D, so neither
    // step overwrites the other's bytes.
    for (int i = 0; i < CapturedFrame::kSampleRegisterCount; ++i)
        io[kSampleRegisters[i]] = frame.sampleRegisters[static_cast<unsigned>(i)];
}

void captureExtraSid(const C64Memory& memory, int index, CapturedFrame& frame) {
    copyRegistersOut(memory.ioImage() + memory.extraSidBase(index), memory.extraWriteFlags(index), frame);
}

void restoreExtraSid(const CapturedFrame& frame, int index, C64Memory& memory) {
    copyRegistersIn(frame, memory.ioImage() + memory.extraSidBase(index), memory.extraWriteFlags(index));
}

}  // namespace resonote
