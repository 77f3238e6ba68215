// Cpu6510: interprets a tune's 6510 machine code, one routine call at a time.
//
// runRoutine() calls the routine at an address the way a player calls a
// tune's init or play routine, and runs it until it returns. There is no
// cycle counting and no interrupt; the caller paces the frames. Every opcode,
// documented or not, does something defined: the chip's halting codes are
// no-operations, BRK and RTI behave as returns, and a JSR or JMP into a
// mapped ROM area (which holds no code here) returns at once.
//
// A routine ends when a return leaves the stack pointer outside page 1 (its
// own final RTS does: SP goes from $01FF to $0201), when a JSR's push leaves
// page 1, when the program counter runs past $FFFF, or when it has executed
// the instruction limit. The limit is what keeps a tune that loops for ever
// (or that waits for an interrupt which never comes) from hanging the
// program; the caller sees the memory, registers and gate-write flags as the
// last instruction left them, and RoutineResult says that the limit ended
// the call.
//
// Addresses that run past $FFFF (operand bytes of an instruction at $FFFE or
// $FFFF, a return address at $FFFF, a stack that wandered off page 1) wrap
// to $0000 as on the chip's 16-bit address bus, so nothing ever reaches
// outside the two 64 KiB images.
#pragma once

#include <cstdint>

namespace resonote {

class C64Memory;

// Why a routine call ended.
enum class RoutineEnd : std::uint8_t {
    Returned,          // a return took SP above page 1 (the routine's own final RTS)
    StackOverflow,     // a JSR or a return left SP below page 1
    EndOfMemory,       // the program counter reached $10000
    InstructionLimit,  // the instruction limit was reached first
};

struct RoutineResult {
    RoutineEnd end = RoutineEnd::Returned;
    std::uint32_t instructions = 0;  // instructions executed, the last one included

    bool hitLimit() const { return end == RoutineEnd::InstructionLimit; }
};

class Cpu6510 {
public:
    // Status register bits.
    static constexpr std::uint8_t kCarry = 0x01;
    static constexpr std::uint8_t kZero = 0x02;
    static constexpr std::uint8_t kInterrupt = 0x04;
    static constexpr std::uint8_t kDecimal = 0x08;
    static constexpr std::uint8_t kBreak = 0x10;
    static constexpr std::uint8_t kUnused = 0x20;
    static constexpr std::uint8_t kOverflow = 0x40;
    static constexpr std::uint8_t kNegative = 0x80;

    // Real routines need far fewer instructions: over 445 real tunes the
    // longest init routine ran about 50,000 and the longest play call about
    // 4,600. At several hundred million instructions per second this bound
    // stops a runaway routine within about a tenth of a second; the engine
    // sets tighter bounds of its own for play calls.
    static constexpr std::uint32_t kDefaultInstructionLimit = 50'000'000;

    explicit Cpu6510(C64Memory& memory) : memory_(memory) {}
    Cpu6510(const Cpu6510&) = delete;
    Cpu6510& operator=(const Cpu6510&) = delete;

    // Stores the port value in RAM byte 1 (recomputing the banking), sets
    // A, X, Y, SP = $01FF and P = $20, clears the voices' gate-write flags
    // and runs the routine at the address until it ends.
    RoutineResult runRoutine(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x, std::uint8_t y);

    // Upper bound on the instructions of one runRoutine call (at least 1).
    void setInstructionLimit(std::uint32_t limit) { instructionLimit_ = limit == 0 ? 1 : limit; }
    std::uint32_t instructionLimit() const { return instructionLimit_; }

    // The registers as the last call left them. stackInRange() is false
    // exactly when the call ended through the stack pointer (Returned or
    // StackOverflow).
    std::uint8_t a() const { return a_; }
    std::uint8_t x() const { return x_; }
    std::uint8_t y() const { return y_; }
    std::uint8_t p() const { return p_; }
    std::uint16_t sp() const { return sp_; }
    std::uint32_t pc() const { return pc_; }  // may be $10000 or more after running off memory
    bool stackInRange() const { return stackInRange_; }

private:
    C64Memory& memory_;
    std::uint32_t instructionLimit_ = kDefaultInstructionLimit;

    std::uint8_t a_ = 0;
    std::uint8_t x_ = 0;
    std::uint8_t y_ = 0;
    std::uint8_t p_ = kUnused;
    std::uint16_t sp_ = 0x01FF;
    std::uint32_t pc_ = 0;
    bool stackInRange_ = true;
};

}  // namespace resonote
