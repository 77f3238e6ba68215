// A C64 memory and processor ready to run small hand-assembled routines,
// and the table-driven check of one such routine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ios>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "c64/c64_memory.h"
#include "c64/cpu6510.h"

using namespace resonote;

struct C64Rig {
    C64Memory memory;
    Cpu6510 cpu{memory};

    C64Rig() {
        memory.clearMemory();
        memory.setRandomState(0);
        memory.resetMemory(1);
    }

    // Places bytes in RAM at the address (wrapping past $FFFF).
    void poke(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) memory.ram()[address++] = byte;
    }
    void poke(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t byte : bytes) memory.ram()[address++] = byte;
    }
    std::uint8_t ram(std::uint16_t address) const { return memory.ram()[address]; }
    std::uint8_t io(std::uint16_t address) const { return memory.ioImage()[address]; }

    RoutineResult run(std::uint16_t address, std::uint8_t a = 0, std::uint8_t x = 0, std::uint8_t y = 0) {
        return cpu.runRoutine(address, C64Memory::portValueFor(address), a, x, y);
    }
    RoutineResult runWithPort(std::uint16_t address, std::uint8_t port, std::uint8_t a = 0, std::uint8_t x = 0,
                              std::uint8_t y = 0) {
        return cpu.runRoutine(address, port, a, x, y);
    }
};

using Pokes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

// A few bytes run at $1000 and what they must leave behind.
struct RoutineCase {
    std::string name;
    std::vector<std::uint8_t> code;  // at $1000; RTS is appended
    std::uint8_t a, x, y;            // passed to runRoutine
    Pokes before;                    // RAM bytes set first
    std::uint8_t expectA, expectX, expectY;
    std::uint8_t expectFlags;  // P without bit 5
    Pokes after;               // RAM bytes expected afterwards
};

inline void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.name; }

// Runs the case's code with its RTS on a fresh rig and checks that it
// returned with the stack as it found it, and the registers, the packed
// status and the RAM bytes the case expects.
inline void expectRoutineCase(const RoutineCase& c) {
    C64Rig rig;
    for (auto [address, value] : c.before) rig.memory.ram()[address] = value;
    std::vector<std::uint8_t> code = c.code;
    code.push_back(0x60);  // RTS
    rig.poke(0x1000, code);

    const RoutineResult result = rig.run(0x1000, c.a, c.x, c.y);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    EXPECT_EQ(rig.cpu.sp(), 0x0201);
    EXPECT_EQ(rig.cpu.a(), c.expectA);
    EXPECT_EQ(rig.cpu.x(), c.expectX);
    EXPECT_EQ(rig.cpu.y(), c.expectY);
    EXPECT_EQ(rig.cpu.p(), c.expectFlags | Cpu6510::kUnused) << std::hex << "P=$" << int(rig.cpu.p());
    for (auto [address, value] : c.after) EXPECT_EQ(rig.ram(address), value) << std::hex << "at $" << address;
}
