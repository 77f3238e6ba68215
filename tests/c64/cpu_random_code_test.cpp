// Random bytes run as code: every call ends within the instruction limit,
// and nothing outside the I/O area of the I/O image changes. Run under the
// sanitizer build as well, which turns any access outside the two images
// into a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cpu_test_support.h"

using namespace resonote;

namespace {

TEST(CpuRandomCodeTest, anyBytesEndWithinTheLimitAndStayInTheImages) {
    constexpr std::uint32_t kLimit = 20'000;
    constexpr int kRuns = 600;
    std::mt19937 random(0x6510);
    C64Rig rig;
    rig.cpu.setInstructionLimit(kLimit);

    // The I/O image outside $D000-$DFFF holds only the ROM stand-ins and
    // may never change; keep a copy to compare.
    std::vector<std::uint8_t> ioBefore(rig.memory.ioImage(), rig.memory.ioImage() + C64Memory::kImageSize);

    int endings[4] = {};
    for (int run = 0; run < kRuns; ++run) {
        std::uint8_t* ram = rig.memory.ram();
        for (std::uint32_t i = 0; i < C64Memory::kImageSize; ++i) ram[i] = static_cast<std::uint8_t>(random());
        const auto address = static_cast<std::uint16_t>(random());
        const auto port = static_cast<std::uint8_t>(random());
        const RoutineResult result =
            rig.cpu.runRoutine(address, port, static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                               static_cast<std::uint8_t>(random()));
        ASSERT_GE(result.instructions, 1u);
        ASSERT_LE(result.instructions, kLimit);
        ASSERT_EQ(result.hitLimit(), result.instructions == kLimit && result.end == RoutineEnd::InstructionLimit);
        if (result.end == RoutineEnd::EndOfMemory) {
            ASSERT_GE(rig.cpu.pc(), 0x10000u);
        }
        ++endings[static_cast<int>(result.end)];
    }
    const std::uint8_t* io = rig.memory.ioImage();
    for (std::uint32_t address = 0; address < C64Memory::kImageSize; ++address) {
        if (address >= 0xD000 && address <= 0xDFFF) continue;
        ASSERT_EQ(io[address], ioBefore[address]) << std::hex << "I/O image changed at $" << address;
    }
    // The sample should reach every kind of ending except, rarely, one.
    EXPECT_GT(endings[static_cast<int>(RoutineEnd::Returned)], 0);
    EXPECT_GT(endings[static_cast<int>(RoutineEnd::EndOfMemory)] +
                  endings[static_cast<int>(RoutineEnd::InstructionLimit)] +
                  endings[static_cast<int>(RoutineEnd::StackOverflow)],
              0);
}

// Every opcode at the very top of memory, with its operand bytes wrapping
// to $0000: it must end and stay inside the images.
TEST(CpuRandomCodeTest, everyOpcodeAtTheTopOfMemory) {
    C64Rig rig;
    rig.cpu.setInstructionLimit(1000);
    for (int opcode = 0; opcode < 256; ++opcode) {
        for (std::uint16_t start : {std::uint16_t{0xFFFE}, std::uint16_t{0xFFFF}}) {
            rig.memory.clearMemory();
            rig.memory.resetMemory(1);
            rig.memory.ram()[start] = static_cast<std::uint8_t>(opcode);
            if (start == 0xFFFE) rig.memory.ram()[0xFFFF] = 0xFF;
            const RoutineResult result = rig.cpu.runRoutine(start, 0x34, 0xFF, 0xFF, 0xFF);
            EXPECT_LE(result.instructions, 1000u) << std::hex << opcode;
        }
    }
}

}  // namespace
