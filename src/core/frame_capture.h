// Copying the SID state of one frame out of the emulation and back.
//
// The first pass snapshots the registers and gate-write flags after every
// play call (captureFrame); the replay writes each snapshot back (restoreFrame)
// so that the emulation's register image and flags equal it again.
#pragma once

#include "core/captured_frame.h"

namespace resonote {

class C64Memory;

// The 25 registers $D400-$D418, the six gate-write flags and the 12 sample
// registers; the time stamp and sound indexes are left alone.
void captureFrame(const C64Memory& memory, CapturedFrame& frame);
void restoreFrame(const CapturedFrame& frame, C64Memory& memory);

// The same for extra SID `index` (0 = the second SID): its 25 registers at
// its own address and its six gate-write flags, in a frame of its own whose
// sample registers stay 0.
void captureExtraSid(const C64Memory& memory, int index, CapturedFrame& frame);
void restoreExtraSid(const CapturedFrame& frame, int index, C64Memory& memory);

}  // namespace resonote
