// Machine time on arbitrary code: random RSID images run for a few frames.
//
// Input: byte 0 bit 0 selects NTSC, bit 1 also fills the interrupt vectors
// ($0314-$0319, $FFFA-$FFFF) from the last 12 bytes; bytes 1-2 are the init
// address (little-endian), byte 3 the song; the rest is loaded at $0800.
// The run must end at its cycle limit with bounded work, whatever the code
// does to the chips, the vectors, the banking or the stack.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "c64/machine_session.h"

using namespace resonote;

namespace {

constexpr std::uint16_t kLoadAddress = 0x0800;
constexpr std::size_t kHeader = 4;
constexpr std::size_t kVectorBytes = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    static C64Memory memory;
    static Cpu6510 cpu{memory};
    static MachineSession session{memory, cpu};
    if (!memory.ok()) return 0;

    const bool ntsc = (data[0] & 1) != 0;
    memory.clearMemory();
    session.prepare(ntsc);
    std::uint8_t* ram = memory.ram();
    const std::size_t code = std::min<std::size_t>(size - kHeader, 0x10000 - kLoadAddress);
    std::copy_n(data + kHeader, code, ram + kLoadAddress);
    if ((data[0] & 2) != 0 && size >= kHeader + kVectorBytes) {
        const std::uint8_t* vectors = data + size - kVectorBytes;
        std::copy_n(vectors, 6, ram + 0x0314);
        std::copy_n(vectors + 6, 6, ram + 0xFFFA);
    }
    session.begin(static_cast<std::uint16_t>(data[1] | (data[2] << 8)), data[3]);

    // Five video frames of machine time.
    const std::uint64_t limit = 5ull * session.videoFrameCycles();
    std::uint64_t cycle = 0;
    std::uint64_t previous = 0;
    std::size_t frames = 0;
    while (session.runToFrame(limit, cycle)) {
        if (cycle < previous || cycle > limit + 64) __builtin_trap();  // frames in order, within the run
        previous = cycle;
        if (++frames > limit / 100) __builtin_trap();  // far more frames than the rule allows
    }
    if (cpu.cycles() < limit || cpu.cycles() > limit + 64) __builtin_trap();
    return 0;
}
