#include "core/frame_capture.h"

#include <algorithm>

#include "c64/c64_memory.h"

namespace resonote {

namespace {

constexpr std::uint16_t kSidBase = 0xD400;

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
    copyRegistersOut(memory.ioImage() + kSidBase, memory.writeFlags(), frame);
}

void restoreFrame(const CapturedFrame& frame, C64Memory& memory) {
    copyRegistersIn(frame, memory.ioImage() + kSidBase, memory.writeFlags());
}

void captureExtraSid(const C64Memory& memory, int index, CapturedFrame& frame) {
    copyRegistersOut(memory.ioImage() + memory.extraSidBase(index), memory.extraWriteFlags(index), frame);
}

void restoreExtraSid(const CapturedFrame& frame, int index, C64Memory& memory) {
    copyRegistersIn(frame, memory.ioImage() + memory.extraSidBase(index), memory.extraWriteFlags(index));
}

}  // namespace resonote
