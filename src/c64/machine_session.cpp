#include "c64/machine_session.h"

#include <algorithm>
#include <iterator>

namespace resonote {

namespace {

constexpr unsigned kVolumeRegister = 0x18;  // $D418: filter mode and volume
// Instructions per run while no handler is active: the run is cut only to
// look at the bookkeeping, machine time goes on.
constexpr std::uint32_t kMainProgramSlice = 1u << 20;

// The opcodes that write no memory and touch no stack: loads, compares,
// register and flag operations, branches and jumps (the undocumented
// no-operations and immediate operations included).
// clang-format off
constexpr std::uint8_t kReadOnlyOpcodes[] = {
    0xA9, 0xA5, 0xB5, 0xAD, 0xBD, 0xB9, 0xA1, 0xB1, 0xA2, 0xA6, 0xB6, 0xAE, 0xBE, 0xA0, 0xA4, 0xB4, 0xAC, 0xBC,  // LDA LDX LDY
    0xA7, 0xB7, 0xAF, 0xBF, 0xA3, 0xB3,                                                                      // LAX
    0xC9, 0xC5, 0xD5, 0xCD, 0xDD, 0xD9, 0xC1, 0xD1, 0xE0, 0xE4, 0xEC, 0xC0, 0xC4, 0xCC, 0x24, 0x2C,          // CMP CPX CPY BIT
    0x29, 0x25, 0x35, 0x2D, 0x3D, 0x39, 0x21, 0x31, 0x09, 0x05, 0x15, 0x0D, 0x1D, 0x19, 0x01, 0x11,          // AND ORA
    0x49, 0x45, 0x55, 0x4D, 0x5D, 0x59, 0x41, 0x51, 0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x61, 0x71,          // EOR ADC
    0xE9, 0xE5, 0xF5, 0xED, 0xFD, 0xF9, 0xE1, 0xF1, 0xEB,                                                    // SBC
    0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0, 0x4C, 0x6C,                                              // branches, JMP
    0xAA, 0xA8, 0x8A, 0x98, 0xBA, 0x9A, 0xE8, 0xC8, 0xCA, 0x88, 0x0A, 0x4A, 0x2A, 0x6A,                      // registers
    0x18, 0x38, 0x58, 0x78, 0xB8, 0xD8, 0xF8,                                                                // flags
    0xEA, 0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA, 0x80, 0x82, 0x89, 0xC2, 0xE2, 0x04, 0x44, 0x64,                // NOPs
    0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4, 0x0C, 0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC,
    0x0B, 0x2B, 0x4B, 0x6B, 0x8B, 0xAB, 0xCB,                                                                // immediate
};
// clang-format on

constexpr std::array<bool, 256> makeReadOnlyTable() {
    std::array<bool, 256> table{};
    for (const std::uint8_t opcode : kReadOnlyOpcodes) table[opcode] = true;
    return table;
}
constexpr std::array<bool, 256> kReadOnlyOpcode = makeReadOnlyTable();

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
    // Without an early exit the loop compiles to a few vector operations;
    // it runs at the end of every handler (thousands a second for samples).
    unsigned any = 0;
    for (unsigned reg = 0; reg < kVolumeRegister; ++reg)
        any |= unsigned{flags.setWritten[reg]} | flags.clearWritten[reg];
    for (unsigned reg = kVolumeRegister + 1; reg < static_cast<unsigned>(SidWriteFlags::kRegisterCount); ++reg)
        any |= unsigned{flags.setWritten[reg]} | flags.clearWritten[reg];
    return any != 0;
}

}  // namespace

SidWriteFlags& MachineSession::flagsOf(int sid) {
    return sid == 0 ? memory_.writeFlags() : memory_.extraWriteFlags(sid - 1);
}

const SidWriteFlags& MachineSession::flagsOf(int sid) const {
    return sid == 0 ? memory_.writeFlags() : memory_.extraWriteFlags(sid - 1);
}

bool MachineSession::soundWritten() const {
    for (int sid = 0; sid <= memory_.extraSidCount(); ++sid)
        if (soundRegisterWritten(flagsOf(sid)) || soundRegisterWritten(earlier_[static_cast<std::size_t>(sid)]))
            return true;
    return false;
}

bool MachineSession::handlerWroteSound() const {
    for (int sid = 0; sid <= memory_.extraSidCount(); ++sid)
        if (soundRegisterWritten(flagsOf(sid))) return true;
    return false;
}

bool MachineSession::handlerWroteVolume() const {
    for (int sid = 0; sid <= memory_.extraSidCount(); ++sid)
        if (written(flagsOf(sid), kVolumeRegister)) return true;
    return false;
}

void MachineSession::foldWrites() {
    for (int sid = 0; sid <= memory_.extraSidCount(); ++sid) {
        SidWriteFlags& flags = flagsOf(sid);
        SidWriteFlags& earlier = earlier_[static_cast<std::size_t>(sid)];
        for (unsigned reg = 0; reg < SidWriteFlags::kRegisterCount; ++reg) {
            earlier.setWritten[reg] |= flags.setWritten[reg];
            earlier.clearWritten[reg] |= flags.clearWritten[reg];
        }
        flags = SidWriteFlags{};
    }
}

void MachineSession::unfoldWrites() {
    foldWrites();
    for (int sid = 0; sid <= memory_.extraSidCount(); ++sid) {
        flagsOf(sid) = earlier_[static_cast<std::size_t>(sid)];
        earlier_[static_cast<std::size_t>(sid)] = SidWriteFlags{};
    }
}

void MachineSession::forgetWrites() {
    for (int sid = 0; sid <= memory_.extraSidCount(); ++sid) {
        flagsOf(sid) = SidWriteFlags{};
        earlier_[static_cast<std::size_t>(sid)] = SidWriteFlags{};
    }
}

bool MachineSession::entryImminent() const {
    return cpu_.interruptDue() || cpu_.nmiPending() ||
           (cpu_.irqLine() && (cpu_.registers().p & Cpu6510::kInterrupt) == 0);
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

bool MachineSession::skipIdleLoop(std::uint64_t deadline) {
    // A main program waiting for an interrupt often spins in a short loop
    // that only reads RAM or ROM (a JMP to itself, a flag polled until a
    // handler sets it). Such a loop changes nothing but the cycle count until
    // the next interrupt, which the chips cannot raise before the deadline.
    // It is recognised by running it: instruction by instruction, none
    // writing memory or reading a chip, back at its first instruction with
    // the same registers. Then the count moves on by whole rounds of the loop
    // to the last round that starts before the deadline, where the processor
    // would be all the same. Only asked for where no interrupt line is held.
    const std::uint64_t start = cpu_.cycles();
    if (deadline - start < kIdleSkipWindow) return false;
    const CpuRegisters first = cpu_.registers();
    const std::uint64_t chipAccesses = machine_.chipAccesses();
    for (unsigned step = 0; step < kIdleLoopLength; ++step) {
        if (!kReadOnlyOpcode[memory_.codeByte(cpu_.registers().pc)]) return step > 0;
        cpu_.runMachine(deadline, 1);
        if (cpu_.cycles() >= deadline || machine_.chipAccesses() != chipAccesses) return true;
        const CpuRegisters now = cpu_.registers();
        if (now.pc == first.pc && now.a == first.a && now.x == first.x && now.y == first.y && now.p == first.p &&
            now.sp == first.sp) {
            const std::uint64_t round = cpu_.cycles() - start;
            cpu_.setCycles(cpu_.cycles() + (deadline - cpu_.cycles()) / round * round);
            ++stats_.idleSkips;
            return true;
        }
    }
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
        // An entry the processor's poll puts off by one instruction (the line
        // rose in the last cycle, or I was cleared by the last instruction)
        // waits behind a run of that one instruction.
        const bool waiting = depth_ == 0 && entryImminent();
        const bool entering = waiting && cpu_.interruptDue();
        if (entering) {
            foldWrites();
            handlerIsNmi_ = cpu_.nmiPending();  // taken first when both wait
        }
        // updateLines brought every chip to `now`, so the next event lies after it.
        // (At least one cycle ahead all the same: a run that may not start
        // would loop here for ever.)
        const std::uint64_t deadline = std::max(now + 1, std::min({limit, nextVideoFrame_, machine_.nextEventCycle()}));
        if (depth_ == 0 && !cpu_.irqLine() && !cpu_.nmiPending() && skipIdleLoop(deadline)) continue;
        const std::uint32_t budget = depth_ > 0             ? kHandlerInstructionLimit - handlerInstructions_
                                     : waiting && !entering ? 1
                                                            : kMainProgramSlice;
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
