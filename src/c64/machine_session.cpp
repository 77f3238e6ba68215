#include "c64/machine_session.h"

#include <algorithm>
#include <iterator>

namespace resonote {

namespace {

constexpr unsigned kVolumeRegister = 0x18;  // $D418: filter mode and volume
// Instructions per run while no handler is active: the run is cut only to
// look at the bookkeeping, machine time goes on.
constexpr std::uint32_t kMainProgramSlice = 1u << 20;

}  // namespace

void MachineSession::prepare(bool ntsc) {
    machine_.setUpRsidEnvironment(ntsc);
    videoFrameCycles_ = machine_.vic().cyclesPerFrame();
    stats_ = MachineStats{};
    nextVideoFrame_ = videoFrameCycles_;
    lastFrame_ = 0;
    lastSoundEnd_ = {0, 0};
    depth_ = 0;
    handlerInstructions_ = 0;
    forgetOnNextRun_ = false;
}

void MachineSession::begin(std::uint16_t initAddress, std::uint8_t song) {
    // The return address of init: RTS adds 1 to the pulled address.
    std::uint8_t* ram = memory_.ram();
    // CLI ; JMP kIdleLoop + 1
    const std::uint8_t idle[] = {0x58, 0x4C, static_cast<std::uint8_t>(kIdleLoop + 1),
                                 static_cast<std::uint8_t>((kIdleLoop + 1) >> 8)};
    std::copy(std::begin(idle), std::end(idle), ram + kIdleLoop);
    const auto returnAddress = static_cast<std::uint16_t>(kIdleLoop - 1);
    ram[0x01FF] = static_cast<std::uint8_t>(returnAddress >> 8);
    ram[0x01FE] = static_cast<std::uint8_t>(returnAddress);
    CpuRegisters registers;
    registers.pc = initAddress;
    registers.a = song;
    registers.p = Cpu6510::kUnused;  // interrupts enabled
    registers.sp = 0xFD;
    cpu_.setRegisters(registers);
    cpu_.setCycles(0);
    cpu_.setStopAfterRti(true);
    forgetWrites();
}

namespace {

bool written(const SidWriteFlags& flags, unsigned reg) {
    return (flags.setWritten[reg] | flags.clearWritten[reg]) != 0;
}

bool soundRegisterWritten(const SidWriteFlags& flags) {
    for (unsigned reg = 0; reg < SidWriteFlags::kRegisterCount; ++reg)
        if (reg != kVolumeRegister && written(flags, reg)) return true;
    return false;
}

}  // namespace

bool MachineSession::soundWritten() const {
    return soundRegisterWritten(memory_.writeFlags()) || soundRegisterWritten(earlier_);
}

bool MachineSession::handlerWroteSound() const { return soundRegisterWritten(memory_.writeFlags()); }

bool MachineSession::handlerWroteVolume() const { return written(memory_.writeFlags(), kVolumeRegister); }

void MachineSession::foldWrites() {
    SidWriteFlags& flags = memory_.writeFlags();
    for (unsigned reg = 0; reg < SidWriteFlags::kRegisterCount; ++reg) {
        earlier_.setWritten[reg] |= flags.setWritten[reg];
        earlier_.clearWritten[reg] |= flags.clearWritten[reg];
    }
    flags.setWritten.fill(0);
    flags.clearWritten.fill(0);
}

void MachineSession::unfoldWrites() {
    foldWrites();
    memory_.writeFlags() = earlier_;
    earlier_ = SidWriteFlags{};
}

void MachineSession::forgetWrites() {
    SidWriteFlags& flags = memory_.writeFlags();
    flags.setWritten.fill(0);
    flags.clearWritten.fill(0);
    earlier_ = SidWriteFlags{};
}

bool MachineSession::entryImminent() const {
    return cpu_.nmiPending() || (cpu_.irqLine() && (cpu_.registers().p & Cpu6510::kInterrupt) == 0);
}

bool MachineSession::handlerEnded(std::uint64_t cycle) {
    stats_.longestHandler = std::max(stats_.longestHandler, handlerInstructions_);
    if (!handlerWroteSound()) {
        if (handlerWroteVolume()) ++stats_.sampleHandlers;
        foldWrites();
        return false;
    }
    // A handler of its kind that wrote the SID less than kMinFrameCycles ago
    // plays samples (through the waveform or test bits, say): fold it.
    std::uint64_t& previous = lastSoundEnd_[handlerIsNmi_ ? 1 : 0];
    const bool fast = cycle - previous < kMinFrameCycles;
    previous = cycle;
    if (fast) {
        ++stats_.sampleHandlers;
        foldWrites();
        return false;
    }
    if (cycle - lastFrame_ < kMinFrameCycles) {
        ++stats_.foldedHandlers;
        foldWrites();
        return false;
    }
    ++stats_.handlerFrames;
    unfoldWrites();
    return true;
}

bool MachineSession::skipIdleJump(std::uint64_t deadline) {
    // A JMP to itself (3 cycles) changes nothing but the cycle count until
    // an interrupt comes, which the chips cannot raise before the deadline:
    // the count moves on to the first instruction boundary at or after it,
    // where the processor would take the interrupt all the same. (Not when
    // an interrupt is about to be taken: the caller asks first.)
    const CpuRegisters registers = cpu_.registers();
    if (memory_.codeByte(registers.pc) != 0x4C) return false;
    const auto target =
        static_cast<std::uint16_t>(memory_.codeByte(static_cast<std::uint16_t>(registers.pc + 1)) |
                                   (memory_.codeByte(static_cast<std::uint16_t>(registers.pc + 2)) << 8));
    if (target != registers.pc) return false;
    const std::uint64_t now = cpu_.cycles();
    const std::uint64_t jumps = (deadline - now + 2) / 3;
    if (jumps < 2) return false;
    cpu_.setCycles(now + 3 * jumps);
    ++stats_.idleSkips;
    return true;
}

bool MachineSession::runToFrame(std::uint64_t limit, std::uint64_t& frameCycle) {
    if (forgetOnNextRun_) {
        forgetWrites();
        forgetOnNextRun_ = false;
    }
    for (;;) {
        const std::uint64_t now = cpu_.cycles();
        if (now >= nextVideoFrame_) {
            // A long instruction or interrupt entry may step over a boundary
            // by a few cycles; a run of more than one frame cannot happen.
            while (nextVideoFrame_ <= now) nextVideoFrame_ += videoFrameCycles_;
            if (soundWritten()) {
                ++stats_.videoFrames;
                unfoldWrites();
                frameCycle = now;
                lastFrame_ = now;
                forgetOnNextRun_ = true;
                return true;
            }
        }
        if (now >= limit) return false;

        machine_.updateLines(now);
        // The writes of the code before a handler are not the handler's.
        const bool entering = depth_ == 0 && entryImminent();
        if (entering) {
            foldWrites();
            handlerIsNmi_ = cpu_.nmiPending();  // taken first when both wait
        }
        // updateLines brought every chip to `now`, so the next event lies after it.
        // (At least one cycle ahead all the same: a run that may not start
        // would loop here for ever.)
        const std::uint64_t deadline = std::max(now + 1, std::min({limit, nextVideoFrame_, machine_.nextEventCycle()}));
        if (!entryImminent() && skipIdleJump(deadline)) continue;
        const std::uint32_t budget = depth_ > 0 ? kHandlerInstructionLimit - handlerInstructions_ : kMainProgramSlice;
        const MachineResult result = cpu_.runMachine(deadline, budget);

        const std::uint32_t entries = result.irqEntries + result.nmiEntries;
        stats_.irqEntries += result.irqEntries;
        stats_.nmiEntries += result.nmiEntries;
        if (depth_ == 0 && entries > 0) {
            handlerInstructions_ = 0;
            if (!entering) handlerIsNmi_ = result.nmiEntries > 0;  // entered after a CLI or an NMI edge in the run
        }
        if (depth_ > 0 || entries > 0) handlerInstructions_ += result.instructions;
        depth_ += entries;

        if (result.end == MachineEnd::ReturnFromInterrupt && depth_ > 0) {
            // An RTI outside any handler (a tune's jump trick) ends nothing.
            if (--depth_ == 0 && handlerEnded(cpu_.cycles())) {
                frameCycle = cpu_.cycles();
                lastFrame_ = frameCycle;
                forgetOnNextRun_ = true;
                return true;
            }
        } else if (depth_ > 0 && handlerInstructions_ >= kHandlerInstructionLimit) {
            ++stats_.handlersCut;
            depth_ = 0;
        }
    }
}

}  // namespace resonote
