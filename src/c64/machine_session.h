// MachineSession: machine time for a tune that runs the whole C64 (RSID),
// cut into the frames a conversion captures.
//
// begin() starts the tune's init routine on the machine as the C64 leaves it
// for an RSID tune (see C64Machine), with the song number in A and a return
// address on the stack that leads to an idle loop (interrupts enabled, a
// jump to itself) at $02A7, in the part of the KERNAL's work area that the
// KERNAL leaves unused: RAM whatever the tune banks in when it returns (many
// switch the KERNAL out first), and below the $07E8 where RSID data may
// begin. An init that never returns simply is the main program; either way
// the interrupts it installs run when their chips ask for them.
//
// runToFrame() runs machine time until the SID state should be captured:
//   1. at the end of an interrupt handler (the RTI that leaves the last
//      nested handler) that wrote a SID register other than $D418, when at
//      least kMinFrameCycles have passed both since the last frame and since
//      the end of the last handler of its kind (IRQ or NMI) that wrote one;
//   2. otherwise at the first instruction boundary of each video frame
//      (every 312 x 63 PAL or 263 x 65 NTSC cycles from the start) when a
//      SID register other than $D418 was written since the last frame: the
//      tunes that play from their main program.
// Writes that do not end a frame stay in the SID registers and show in the
// next frame. A handler that writes only $D418 (a sample player: the
// volume register as a 4-bit DAC, thousands of times a second) never ends a
// frame, nor does one that comes sooner than kMinFrameCycles after the last
// sound-writing handler of its kind (sample players that use the waveform
// or test bits); both are counted as sample handlers, and the frame shows the
// registers as they stand.
//
// Bounds: a handler that runs kHandlerInstructionLimit instructions without
// its RTI is cut off: from then on its code counts as the main program (it
// keeps running; nothing is forced), and stats().handlersCut counts it. Every
// run is bounded by the cycle limit the caller gives, so no tune can hang
// the conversion: timers of 0 or 1 cycle, NMIs at every cycle, handlers
// interrupted by themselves only cost machine time, which is bounded. No
// memory is allocated while running.
#pragma once

#include <array>
#include <cstdint>

#include "c64/c64_machine.h"
#include "c64/c64_memory.h"
#include "c64/cpu6510.h"

namespace resonote {

// What a machine session did so far (reported with -v).
struct MachineStats {
    std::uint64_t irqEntries = 0;
    std::uint64_t nmiEntries = 0;
    std::uint64_t handlerFrames = 0;   // frames ended by an interrupt handler
    std::uint64_t videoFrames = 0;     // frames ended by the video-frame rule
    std::uint64_t foldedHandlers = 0;  // SID-writing handlers that came too soon after a frame
    std::uint64_t sampleHandlers = 0;  // handlers that played samples (see above)
    std::uint32_t handlersCut = 0;     // handlers stopped at the instruction bound
    std::uint32_t longestHandler = 0;  // instructions of the longest handler that returned
    std::uint64_t idleSkips = 0;       // waits in an idle loop passed over at once
};

class MachineSession {
public:
    // The same bound as a play call's: a real handler needs a few thousand.
    static constexpr std::uint32_t kHandlerInstructionLimit = 200'000;
    // Handler frames closer than this (in cycles, an eighth of a PAL video
    // frame: 400 frames a second) are folded into the next frame.
    static constexpr std::uint32_t kMinFrameCycles = 2457;
    // Idle loops are looked for only before waits this long, and only as
    // long as this many instructions.
    static constexpr std::uint64_t kIdleSkipWindow = 1000;
    static constexpr unsigned kIdleLoopLength = 24;
    // Where init returns to: the idle loop in RAM.
    static constexpr std::uint16_t kIdleLoop = 0x02A7;

    MachineSession(C64Memory& memory, Cpu6510& cpu) : memory_(memory), cpu_(cpu), machine_(memory, cpu) {}
    MachineSession(const MachineSession&) = delete;
    MachineSession& operator=(const MachineSession&) = delete;

    // The machine's start-up state for the video standard; place the tune's
    // data after it, then begin().
    void prepare(bool ntsc);
    // Sets up the processor to run the init routine with song index `song`
    // (0 for the first song) at cycle 0.
    void begin(std::uint16_t initAddress, std::uint8_t song);

    // Runs until the next frame (true, its cycle in frameCycle) or until the
    // cycle count reaches `limit` (false). The SID writes seen since the
    // previous frame are forgotten when the next call starts.
    bool runToFrame(std::uint64_t limit, std::uint64_t& frameCycle);

    // Cycles of one video frame of the standard given to prepare().
    std::uint32_t videoFrameCycles() const { return videoFrameCycles_; }
    const MachineStats& stats() const { return stats_; }
    C64Machine& machine() { return machine_; }

private:
    // The write flags of SID `sid` (0 the first, then the extra ones).
    SidWriteFlags& flagsOf(int sid);
    const SidWriteFlags& flagsOf(int sid) const;
    // A SID register other than the volume ($D418 on the first SID) was
    // written since the last frame, on any SID.
    bool soundWritten() const;
    // The same for the handler that just ended (the flags since it began).
    bool handlerWroteSound() const;
    bool handlerWroteVolume() const;
    // Moves the flags of the code that ran since the last fold into
    // earlier_, so that the next handler's writes are seen alone.
    void foldWrites();
    // Puts the earlier writes back into the flags for the frame's capture.
    void unfoldWrites();
    void forgetWrites();
    // True when an interrupt entry comes at the next boundary or the one
    // after it.
    bool entryImminent() const;
    // Passes over the rounds of a loop that waits for an interrupt (see the
    // source); true when the processor moved on at all.
    bool skipIdleLoop(std::uint64_t deadline);
    // Ends a handler at the RTI that left the last one; true when it ends a frame.
    bool handlerEnded(std::uint64_t cycle);

    C64Memory& memory_;
    Cpu6510& cpu_;
    C64Machine machine_;
    MachineStats stats_;
    std::uint32_t videoFrameCycles_ = 0;
    std::uint64_t nextVideoFrame_ = 0;
    std::uint64_t lastFrame_ = 0;
    // Where the last IRQ and NMI handler (0, 1) that wrote sound ended, and
    // which kind the current outermost handler is.
    std::array<std::uint64_t, 2> lastSoundEnd_{};
    bool handlerIsNmi_ = false;
    std::uint32_t depth_ = 0;                // interrupt handlers entered and not yet returned from
    std::uint32_t handlerInstructions_ = 0;  // since the outermost handler began
    // Per SID (the first, then the extra ones): the writes since the last
    // frame that came before the current handler.
    std::array<SidWriteFlags, 1 + C64Memory::kMaxExtraSids> earlier_{};
    bool forgetOnNextRun_ = false;
};

}  // namespace resonote
