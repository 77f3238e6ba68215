#include "core/frame_capture.h"

#include <algorithm>

#include "c64/c64_memory.h"

namespace resonote {

namespace {

constexpr std::uint16_t kSidBase = 0xD400;
// The PlaySID sample registers 29-31 of the first four SID mirrors.
constexpr std::uint16_t kSampleRegisters[CapturedFrame::kSampleRegisterCount] = {
    0xD41D, 0xD41E, 0xD41F, 0xD43D, 0xD43E, 0xD43F, 0xD45D, 0xD45E, 0xD45F, 0xD47D, 0xD47E, 0xD47F,
};

}  // namespace

void captureFrame(const C64Memory& memory, CapturedFrame& frame) {
    const std::uint8_t* io = memory.ioImage();
    std::copy_n(io + kSidBase, CapturedFrame::kSidRegisterCount, frame.sidRegisters.begin());
    for (int i = 0; i < CapturedFrame::kSampleRegisterCount; ++i)
        frame.sampleRegisters[static_cast<unsigned>(i)] = io[kSampleRegisters[i]];
    const SidWriteFlags& flags = memory.writeFlags();
    for (int voice = 0; voice < kVoiceCount; ++voice) {
        frame.gateSetWritten[static_cast<unsigned>(voice)] = flags.gateSetWritten(voice);
        frame.gateClearWritten[static_cast<unsigned>(voice)] = flags.gateClearWritten(voice);
    }
}

void restoreFrame(const CapturedFrame& frame, C64Memory& memory) {
    std::uint8_t* io = memory.ioImage();
    std::copy_n(frame.sidRegisters.begin(), CapturedFrame::kSidRegisterCount, io + kSidBase);
    for (int i = 0; i < CapturedFrame::kSampleRegisterCount; ++i)
        io[kSampleRegisters[i]] = frame.sampleRegisters[static_cast<unsigned>(i)];
    SidWriteFlags& flags = memory.writeFlags();
    for (int voice = 0; voice < kVoiceCount; ++voice)
        flags.setGateFlags(voice, frame.gateSetWritten[static_cast<unsigned>(voice)],
                           frame.gateClearWritten[static_cast<unsigned>(voice)]);
}

}  // namespace resonote
