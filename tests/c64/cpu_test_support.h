// A C64 memory and processor ready to run small hand-assembled routines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "c64/c64_memory.h"
#include "c64/cpu6510.h"

struct C64Rig {
    C64Memory memory;
    Cpu6510 cpu{memory};

    C64Rig()
    {
        memory.clearMemory();
        memory.setRandomState(0);
        memory.resetMemory(1);
    }

    // Places bytes in RAM at the address (wrapping past $FFFF).
    void poke(std::uint16_t address, std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t byte : bytes)
            memory.ram()[address++] = byte;
    }
    void poke(std::uint16_t address, const std::vector<std::uint8_t>& bytes)
    {
        for (std::uint8_t byte : bytes)
            memory.ram()[address++] = byte;
    }
    std::uint8_t ram(std::uint16_t address) const { return memory.ram()[address]; }
    std::uint8_t io(std::uint16_t address) const { return memory.ioImage()[address]; }

    RoutineResult run(std::uint16_t address, std::uint8_t a = 0, std::uint8_t x = 0, std::uint8_t y = 0)
    {
        return cpu.runRoutine(address, C64Memory::portValueFor(address), a, x, y);
    }
    RoutineResult runWithPort(std::uint16_t address, std::uint8_t port, std::uint8_t a = 0, std::uint8_t x = 0,
                              std::uint8_t y = 0)
    {
        return cpu.runRoutine(address, port, a, x, y);
    }
};
