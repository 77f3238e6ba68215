// Translated routine calls against interpreted ones on arbitrary code: the
// two must leave the same memory, registers and result after every call.
//
// Input: byte 0 bits 0-1 give the number of calls (1-4) on the same memory
// and bit 2 asks for a change from outside between the calls (one byte of
// the loaded image overwritten through C64Memory::ram(), as the engine
// restores memory); byte 1 is the page the rest of the input is loaded at
// (code and data, wrapping past $FFFF), bytes 2-3 the routine's address,
// 4-6 A, X and Y, 7 the port value, 8-9 the instruction limit (1-4096).
// Random code patches itself often enough (stores into its own operands and
// opcodes) to exercise the translator's invalidation as well.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "c64/c64_memory.h"
#include "c64/cpu6510.h"

using namespace resonote;

namespace {

constexpr std::size_t kHeader = 10;

struct Machine {
    C64Memory memory;
    Cpu6510 cpu{memory};
};

bool same(const Machine& a, const RoutineResult& ra, const Machine& b, const RoutineResult& rb) {
    if (ra.end != rb.end || ra.instructions != rb.instructions) return false;
    if (a.cpu.a() != b.cpu.a() || a.cpu.x() != b.cpu.x() || a.cpu.y() != b.cpu.y() || a.cpu.p() != b.cpu.p() ||
        a.cpu.sp() != b.cpu.sp() || a.cpu.pc() != b.cpu.pc() || a.cpu.stackInRange() != b.cpu.stackInRange())
        return false;
    if (std::memcmp(a.memory.ram(), b.memory.ram(), C64Memory::kImageSize) != 0) return false;
    if (std::memcmp(a.memory.ioImage(), b.memory.ioImage(), C64Memory::kImageSize) != 0) return false;
    const SidWriteFlags& fa = a.memory.writeFlags();
    const SidWriteFlags& fb = b.memory.writeFlags();
    return fa.setWritten == fb.setWritten && fa.clearWritten == fb.clearWritten &&
           a.memory.lastSidWrite() == b.memory.lastSidWrite() && a.memory.sidWriteCount() == b.memory.sidWriteCount() &&
           a.memory.randomState() == b.memory.randomState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    // Made once: the translator keeps its blocks between inputs, as it keeps
    // them between the tunes of a batch, and must drop what a new image
    // changes.
    static Machine interpreted;
    static Machine translated;
    static const bool ready = [] {
        interpreted.cpu.setTranslation(false);
        translated.cpu.setTranslation(true);
        return interpreted.memory.ok() && translated.memory.ok();
    }();
    if (!ready) return 0;

    const unsigned calls = (data[0] & 3) + 1u;
    const bool pokes = (data[0] & 4) != 0;
    const auto address = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
    const std::uint32_t limit = ((data[8] | (std::uint32_t{data[9]} << 8)) & 0x0FFFu) + 1u;
    const std::size_t loadAt = std::size_t{data[1]} << 8;
    for (Machine* machine : {&interpreted, &translated}) {
        machine->memory.clearMemory();
        machine->memory.resetMemory(1);
        std::uint8_t* ram = machine->memory.ram();
        for (std::size_t i = kHeader; i < size; ++i) ram[static_cast<std::uint16_t>(loadAt + i - kHeader)] = data[i];
        machine->cpu.setInstructionLimit(limit);
    }

    std::size_t next = kHeader;
    for (unsigned call = 0; call < calls; ++call) {
        const RoutineResult ri = interpreted.cpu.runRoutine(address, data[7], data[4], data[5], data[6]);
        const RoutineResult rt = translated.cpu.runRoutine(address, data[7], data[4], data[5], data[6]);
        if (!same(interpreted, ri, translated, rt)) __builtin_trap();
        if (pokes && next < size) {
            const auto at = static_cast<std::uint16_t>(loadAt + next - kHeader);
            const std::uint8_t value = data[size - 1 - (next - kHeader) % (size - kHeader)];
            interpreted.memory.ram()[at] = value;
            translated.memory.ram()[at] = value;
            next += 3;
        }
    }
    return 0;
}
