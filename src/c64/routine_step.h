// RoutineState and stepRoutine: one instruction of a routine call, run by
// the interpreter from a given state.
//
// The translated routine calls (RoutineTranslator) hand the instructions
// they do not translate to this: it runs exactly what runRoutine would run
// for that instruction, with the same end checks after it, and logs the RAM
// addresses it wrote so that the caller can tell whether translated code was
// overwritten. The status register is held unpacked, as the interpreter
// holds it while running: N and Z together in nz (Z when its low byte is 0,
// N when bit 7 or bit 8 is set), C as 0 or 1, and V, D, I and B as in P.
#pragma once

#include <cstdint>
#include <optional>

#include "c64/cpu6510.h"

namespace resonote {

class C64Memory;

struct RoutineState {
    std::uint32_t pc = 0;  // may be $10000 after running off memory
    std::uint32_t sp = 0x01FF;
    std::uint32_t a = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t nz = 1;
    std::uint32_t c = 0;
    std::uint32_t vdib = 0;
    std::uint32_t remaining = 0;  // instructions the call may still run
};

// The RAM addresses one instruction stored to (a JSR pushes two bytes, an
// instruction stores one at most otherwise).
struct RoutineWriteLog {
    std::uint16_t address[4] = {};
    unsigned count = 0;
};

// Runs the instruction at state.pc and counts it. Returns how the call ends
// when it ends there (the stack left page 1, the program counter ran past
// $FFFF, or the instruction limit is used up), in runRoutine's order.
std::optional<RoutineEnd> stepRoutine(C64Memory& memory, RoutineState& state, RoutineWriteLog& log);

// P packed from the unpacked form above.
std::uint8_t packRoutineStatus(const RoutineState& state);

}  // namespace resonote
