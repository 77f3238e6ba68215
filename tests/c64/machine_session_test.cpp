// MachineSession: whole-machine time for RSID tunes. Small hand-assembled
// tunes check the frame rule (handler ends, video frames, sample NMIs), the
// KERNAL entry routines, and that hostile code (timers of 0 and 1 cycle,
// handlers that never return, NMIs at every cycle, nested interrupts,
// compares that never match, overwritten vectors) only costs bounded time.
#include "c64/machine_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

using namespace resonote;

namespace {

constexpr std::uint32_t kPalFrame = 19656;
constexpr std::uint32_t kKernalPeriod = 0x4025 + 1;  // CIA 1 timer A at its KERNAL value

struct MachineRig {
    C64Memory memory;
    Cpu6510 cpu{memory};
    MachineSession session{memory, cpu};

    explicit MachineRig(bool ntsc = false) {
        memory.clearMemory();
        memory.setRandomState(0);
        session.prepare(ntsc);
    }
    void poke(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) memory.ram()[address++] = byte;
    }
    // The cycles of every frame up to the limit.
    std::vector<std::uint64_t> frames(std::uint64_t limit, std::size_t atMost = 100000) {
        std::vector<std::uint64_t> cycles;
        std::uint64_t cycle = 0;
        while (cycles.size() < atMost && session.runToFrame(limit, cycle)) cycles.push_back(cycle);
        return cycles;
    }
};

// Init at $1000 that installs the handler at $1100 through $0314 and returns.
void installIrqHandler(MachineRig& rig) {
    rig.poke(0x1000, {0x78, 0xA9, 0x00, 0x8D, 0x14, 0x03, 0xA9, 0x11, 0x8D, 0x15, 0x03, 0x58, 0x60});
}

TEST(MachineSession, KernalTimerHandlerEndsOneFrameEachInterrupt) {
    MachineRig rig;
    installIrqHandler(rig);
    // $1100: INC $02 ; LDA $02 ; STA $D401 ; JMP $EA31
    rig.poke(0x1100, {0xE6, 0x02, 0xA5, 0x02, 0x8D, 0x01, 0xD4, 0x4C, 0x31, 0xEA});
    rig.session.begin(0x1000, 0);
    const std::vector<std::uint64_t> frames = rig.frames(10 * kKernalPeriod + 100);
    ASSERT_EQ(frames.size(), 10u);
    // The interrupt waits for the end of the main loop's JMP: a few cycles of jitter.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NEAR(double(frames[i] - frames[i - 1]), kKernalPeriod, 3);
    EXPECT_NEAR(double(frames.back() - frames.front()), 9.0 * kKernalPeriod, 3);
    EXPECT_EQ(rig.session.stats().handlerFrames, 10u);
    EXPECT_EQ(rig.session.stats().videoFrames, 0u);
    // Init returned to the idle loop; its waits are passed over, not run.
    EXPECT_GE(rig.session.stats().idleSkips, 10u);
    EXPECT_EQ(rig.memory.ioImage()[0xD401], 10);
}

TEST(MachineSession, HandlerEndingAtTheKeyboardScanOfTheKernalHandlerReturns) {
    MachineRig rig;
    installIrqHandler(rig);
    // $1100: INC $02 ; LDA $02 ; STA $D401 ; JMP $EA7B (keyboard scan,
    // acknowledge, restore, return)
    rig.poke(0x1100, {0xE6, 0x02, 0xA5, 0x02, 0x8D, 0x01, 0xD4, 0x4C, 0x7B, 0xEA});
    rig.session.begin(0x1000, 0);
    EXPECT_EQ(rig.frames(10 * kKernalPeriod + 1000).size(), 10u);
    EXPECT_EQ(rig.session.stats().irqEntries, 10u);
    EXPECT_EQ(rig.memory.ioImage()[0xD401], 10);
}

TEST(MachineSession, HandlerThatClearsIBeforeAcknowledgingIsEnteredOnceMoreNotForEver) {
    MachineRig rig;
    installIrqHandler(rig);
    // $1100: CLI ; LDA $DC0D ; INC $03 ; LDA $03 ; STA $D401 ; JMP $EA81
    // The poll after CLI still sees I set, so LDA $DC0D acknowledges timer A
    // first; the poll after the LDA saw the line before the read dropped it,
    // which nests the handler once. The nested read finds nothing: no storm.
    rig.poke(0x1100, {0x58, 0xAD, 0x0D, 0xDC, 0xE6, 0x03, 0xA5, 0x03, 0x8D, 0x01, 0xD4, 0x4C, 0x81, 0xEA});
    rig.session.begin(0x1000, 0);
    const std::vector<std::uint64_t> frames = rig.frames(10 * kKernalPeriod + 1000);
    EXPECT_EQ(frames.size(), 10u);
    EXPECT_EQ(rig.session.stats().irqEntries, 20u);
    EXPECT_EQ(rig.memory.ram()[0x03], 20);
}

TEST(MachineSession, TimerFlagClearedByAReadAfterThePollStillInterrupts) {
    // A one-shot timer A underflows while the main loop reads $DC0D over and
    // over (LDA $DC0D, 4 cycles, read in the last; JMP, 3). The seven latches
    // put the underflow at each of the loop's seven cycles. Where it falls
    // in the LDA's first three cycles, the read clears the flag after the
    // poll saw the line: the IRQ is taken all the same (the handler reads
    // nothing). Where it falls on the read's own cycle the read takes the
    // flag before the line could rise: no IRQ. Elsewhere the entry comes
    // first. Never more than one, as the handler acknowledges.
    struct PhaseCase {
        std::uint8_t latch;
        std::uint8_t entries;
    };
    const PhaseCase cases[] = {{30, 1}, {31, 1}, {32, 1}, {33, 0}, {34, 1}, {35, 1}, {36, 1}};
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.latch);
        MachineRig rig;
        // $1000: SEI ; handler $1100 through $0314 ; timer A latch (c.latch),
        //        one-shot, force load, start ; CLI ; loop: LDA $DC0D ; JMP loop
        rig.poke(0x1000, {0x78, 0xA9,    0x00, 0x8D, 0x14, 0x03, 0xA9, 0x11, 0x8D, 0x15, 0x03,
                          0xA9, c.latch, 0x8D, 0x04, 0xDC, 0xA9, 0x00, 0x8D, 0x05, 0xDC, 0xA9,
                          0x19, 0x8D,    0x0E, 0xDC, 0x58, 0xAD, 0x0D, 0xDC, 0x4C, 0x1B, 0x10});
        // $1100: LDA $DC0D ; INC $03 ; LDA $03 ; STA $D401 ; JMP $EA81
        rig.poke(0x1100, {0xAD, 0x0D, 0xDC, 0xE6, 0x03, 0xA5, 0x03, 0x8D, 0x01, 0xD4, 0x4C, 0x81, 0xEA});
        rig.session.begin(0x1000, 0);
        rig.frames(2 * kPalFrame);
        EXPECT_EQ(rig.memory.ram()[0x03], c.entries);
    }
}

TEST(MachineSession, MainProgramWritesAreCapturedOncePerVideoFrame) {
    MachineRig rig;
    // $1000: SEI ; loop: INC $D400 ; JMP loop
    rig.poke(0x1000, {0x78, 0xEE, 0x00, 0xD4, 0x4C, 0x01, 0x10});
    rig.session.begin(0x1000, 0);
    const std::vector<std::uint64_t> frames = rig.frames(20 * kPalFrame + 10);
    ASSERT_EQ(frames.size(), 20u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GE(frames[i], (i + 1) * kPalFrame);
        EXPECT_LT(frames[i], (i + 1) * kPalFrame + 8);
    }
    EXPECT_EQ(rig.session.stats().videoFrames, 20u);
}

TEST(MachineSession, NtscVideoFramesAre263LinesOf65Cycles) {
    MachineRig rig(true);
    rig.poke(0x1000, {0x78, 0xEE, 0x00, 0xD4, 0x4C, 0x01, 0x10});
    rig.session.begin(0x1000, 0);
    EXPECT_EQ(rig.session.videoFrameCycles(), 17095u);
    EXPECT_EQ(rig.frames(5 * 17095 + 10).size(), 5u);
}

TEST(MachineSession, RasterInterruptOfTheTune) {
    MachineRig rig;
    // Init: SEI; $0314 = $1100; CIA 1 interrupts off ($7F -> $DC0D);
    // raster line $30 ($D012), enable ($D01A = 1); CLI; RTS.
    rig.poke(0x1000, {0x78, 0xA9, 0x00, 0x8D, 0x14, 0x03, 0xA9, 0x11, 0x8D, 0x15, 0x03, 0xA9, 0x7F, 0x8D,
                      0x0D, 0xDC, 0xA9, 0x30, 0x8D, 0x12, 0xD0, 0xA9, 0x01, 0x8D, 0x1A, 0xD0, 0x58, 0x60});
    // Handler: INC $D019 (acknowledge) ; INC $D404 ; JMP $EA81
    rig.poke(0x1100, {0xEE, 0x19, 0xD0, 0xEE, 0x04, 0xD4, 0x4C, 0x81, 0xEA});
    rig.session.begin(0x1000, 0);
    const std::vector<std::uint64_t> frames = rig.frames(6 * kPalFrame);
    ASSERT_EQ(frames.size(), 6u);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NEAR(double(frames[i] - frames[i - 1]), kPalFrame, 3);
    EXPECT_GE(frames[0] % kPalFrame, 0x30u * 63);
}

TEST(MachineSession, SampleNmisWritingOnlyTheVolumeMakeNoFrames) {
    MachineRig rig;
    // Init: IRQ handler at $1100 as above; NMI vector $0318 = $1200; CIA 2
    // timer A latch 123, its interrupt enabled, started continuous; RTS.
    rig.poke(0x1000, {0x78, 0xA9, 0x00, 0x8D, 0x14, 0x03, 0xA9, 0x11, 0x8D, 0x15, 0x03, 0xA9, 0x00, 0x8D, 0x18,
                      0x03, 0xA9, 0x12, 0x8D, 0x19, 0x03, 0xA9, 123,  0x8D, 0x04, 0xDD, 0xA9, 0x00, 0x8D, 0x05,
                      0xDD, 0xA9, 0x81, 0x8D, 0x0D, 0xDD, 0xA9, 0x11, 0x8D, 0x0E, 0xDD, 0x58, 0x60});
    rig.poke(0x1100, {0xEE, 0x01, 0xD4, 0x4C, 0x31, 0xEA});
    // NMI: PHA ; LDA $DD0D ; INC $D418 ; PLA ; RTI
    rig.poke(0x1200, {0x48, 0xAD, 0x0D, 0xDD, 0xEE, 0x18, 0xD4, 0x68, 0x40});
    rig.session.begin(0x1000, 0);
    const std::vector<std::uint64_t> frames = rig.frames(5 * kKernalPeriod + 2000);
    EXPECT_EQ(frames.size(), 5u);
    EXPECT_EQ(rig.session.stats().handlerFrames, 5u);
    EXPECT_GT(rig.session.stats().sampleHandlers, 500u);
    EXPECT_GT(rig.session.stats().nmiEntries, 500u);
}

TEST(MachineSession, InitThatBanksTheKernalOutReturnsToAnIdleLoopInRam) {
    MachineRig rig;
    // Init: SEI ; $01 = $35 ; $FFFE = $1100 ; CLI ; RTS
    rig.poke(0x1000,
             {0x78, 0xA9, 0x35, 0x85, 0x01, 0xA9, 0x00, 0x8D, 0xFE, 0xFF, 0xA9, 0x11, 0x8D, 0xFF, 0xFF, 0x58, 0x60});
    // Handler: PHA ; INC $02 ; LDA $02 ; STA $D401 ; LDA $DC0D ; PLA ; RTI
    rig.poke(0x1100, {0x48, 0xE6, 0x02, 0xA5, 0x02, 0x8D, 0x01, 0xD4, 0xAD, 0x0D, 0xDC, 0x68, 0x40});
    rig.session.begin(0x1000, 0);
    EXPECT_EQ(rig.frames(10 * kKernalPeriod + 100).size(), 10u);
    EXPECT_EQ(rig.memory.ioImage()[0xD401], 10);
    EXPECT_GE(rig.cpu.registers().pc, MachineSession::kIdleLoop);
    EXPECT_LT(rig.cpu.registers().pc, MachineSession::kIdleLoop + 4);
}

TEST(MachineSession, KernalHandlerCountsTheJiffyClock) {
    MachineRig rig;
    rig.poke(0x1000, {0x60});  // init returns at once; $EA31 serves the timer
    rig.session.begin(0x1000, 0);
    std::uint64_t cycle = 0;
    EXPECT_FALSE(rig.session.runToFrame(300 * kKernalPeriod + 100, cycle));
    const std::uint8_t* ram = rig.memory.ram();
    EXPECT_EQ((ram[0xA0] << 16) | (ram[0xA1] << 8) | ram[0xA2], 300);
}

TEST(MachineSession, WritesToAnExtraSidEndFramesToo) {
    MachineRig rig;
    const std::uint16_t extra[] = {0xD420};
    rig.memory.setExtraSids(extra);
    installIrqHandler(rig);
    // $1100: INC $02 ; LDA $02 ; STA $D421 (the second SID) ; JMP $EA31
    rig.poke(0x1100, {0xE6, 0x02, 0xA5, 0x02, 0x8D, 0x21, 0xD4, 0x4C, 0x31, 0xEA});
    rig.session.begin(0x1000, 0);
    EXPECT_EQ(rig.frames(5 * kKernalPeriod + 100).size(), 5u);
    EXPECT_EQ(rig.session.stats().handlerFrames, 5u);
}

TEST(MachineSession, BrkGoesThroughTheBrkVector) {
    MachineRig rig;
    // Init: SEI; $0316 = $1100; BRK; (padding) ; loop: JMP loop
    rig.poke(0x1000, {0x78, 0xA9, 0x00, 0x8D, 0x16, 0x03, 0xA9, 0x11, 0x8D, 0x17, 0x03, 0x00, 0xEA, 0x4C, 0x0D, 0x10});
    // BRK handler: LDA #1 ; STA $D405 ; JMP $EA81
    rig.poke(0x1100, {0xA9, 0x01, 0x8D, 0x05, 0xD4, 0x4C, 0x81, 0xEA});
    rig.session.begin(0x1000, 0);
    std::uint64_t cycle = 0;
    ASSERT_TRUE(rig.session.runToFrame(kPalFrame + 10, cycle));
    EXPECT_EQ(rig.memory.ioImage()[0xD405], 1);
    EXPECT_EQ(rig.cpu.registers().pc, 0x100D);  // back after the BRK's padding byte
}

// Hostile tunes: each must run to the cycle limit in bounded work.
struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> init;     // at $1000
    std::vector<std::uint8_t> handler;  // at $1100 (IRQ through $0314, NMI through $0318)
    std::uint32_t expectCut;            // handlers cut off at least
};

TEST(MachineSession, HostileCodeOnlyCostsBoundedMachineTime) {
    // Common init prefix: SEI; $0314 = $0318 = $1100.
    const std::vector<std::uint8_t> vectors = {0x78, 0xA9, 0x00, 0x8D, 0x14, 0x03, 0x8D, 0x18, 0x03,
                                               0xA9, 0x11, 0x8D, 0x15, 0x03, 0x8D, 0x19, 0x03};
    auto withVectors = [&](std::vector<std::uint8_t> rest) {
        std::vector<std::uint8_t> code = vectors;
        code.insert(code.end(), rest.begin(), rest.end());
        return code;
    };
    // clang-format off
    const HostileCase cases[] = {
        // CIA 1 timer A of 0 cycles, the handler acknowledges and returns.
        {"timer of 0 cycles", withVectors({0xA9, 0x00, 0x8D, 0x04, 0xDC, 0x8D, 0x05, 0xDC, 0xA9, 0x11, 0x8D, 0x0E, 0xDC,
                                           0x58, 0x4C, 0x20, 0x10}),
         {0xAD, 0x0D, 0xDC, 0xEE, 0x00, 0xD4, 0x4C, 0x81, 0xEA}, 0},
        {"timer of 1 cycle", withVectors({0xA9, 0x01, 0x8D, 0x04, 0xDC, 0xA9, 0x00, 0x8D, 0x05, 0xDC, 0xA9, 0x11, 0x8D,
                                          0x0E, 0xDC, 0x58, 0x4C, 0x22, 0x10}),
         {0xAD, 0x0D, 0xDC, 0x4C, 0x81, 0xEA}, 0},
        // A handler that never returns.
        {"handler never returns", withVectors({0x58, 0x4C, 0x12, 0x10}), {0xEE, 0x00, 0xD4, 0x4C, 0x00, 0x11}, 1},
        // A handler that enables interrupts and never acknowledges: nests for ever.
        {"nested interrupts", withVectors({0x58, 0x4C, 0x12, 0x10}), {0x58, 0xEE, 0x00, 0xD4, 0x4C, 0x01, 0x11}, 1},
        // CIA 2 timer A of 0 cycles raising an NMI at every chance.
        {"NMI at every cycle", withVectors({0xA9, 0x00, 0x8D, 0x04, 0xDD, 0x8D, 0x05, 0xDD, 0xA9, 0x81, 0x8D, 0x0D, 0xDD,
                                            0xA9, 0x11, 0x8D, 0x0E, 0xDD, 0x4C, 0x24, 0x10}),
         {0xAD, 0x0D, 0xDD, 0xEE, 0x18, 0xD4, 0x40}, 0},
        // A raster compare of line 511, which no standard has; main waits for it.
        {"compare never matches", withVectors({0xA9, 0x7F, 0x8D, 0x0D, 0xDC, 0xA9, 0x9B, 0x8D, 0x11, 0xD0, 0xA9, 0xFF,
                                               0x8D, 0x12, 0xD0, 0xA9, 0x01, 0x8D, 0x1A, 0xD0, 0x58, 0xA5, 0x02, 0xF0,
                                               0xFC, 0xEE, 0x00, 0xD4, 0x4C, 0x26, 0x10}),
         {0xE6, 0x02, 0xEE, 0x19, 0xD0, 0x4C, 0x81, 0xEA}, 0},
        // Raster and timer both asserting; the handler acknowledges only the timer.
        {"raster and timer at once", withVectors({0xA9, 0x01, 0x8D, 0x1A, 0xD0, 0x58, 0x4C, 0x17, 0x10}),
         {0xAD, 0x0D, 0xDC, 0xEE, 0x00, 0xD4, 0x4C, 0x81, 0xEA}, 0},
        // The handler overwrites the vectors and the hardware vectors with
        // its own counter, banks the KERNAL out and returns.
        {"self-modifying vectors", withVectors({0x58, 0x4C, 0x12, 0x10}),
         {0xEE, 0x14, 0x03, 0xEE, 0xFE, 0xFF, 0xEE, 0xFA, 0xFF, 0xA9, 0x35, 0x85, 0x01, 0xEE, 0x00, 0xD4,
          0xAD, 0x0D, 0xDC, 0x40}, 0},
    };
    // clang-format on
    for (const HostileCase& c : cases) {
        MachineRig rig;
        for (std::size_t i = 0; i < c.init.size(); ++i) rig.memory.ram()[0x1000 + i] = c.init[i];
        for (std::size_t i = 0; i < c.handler.size(); ++i) rig.memory.ram()[0x1100 + i] = c.handler[i];
        rig.session.begin(0x1000, 0);
        const std::uint64_t limit = 50 * kPalFrame;
        const std::vector<std::uint64_t> frames = rig.frames(limit);
        EXPECT_GE(rig.cpu.cycles(), limit) << c.name;
        EXPECT_LT(rig.cpu.cycles(), limit + 64) << c.name;
        EXPECT_LE(frames.size(), limit / MachineSession::kMinFrameCycles + 50) << c.name;
        EXPECT_GE(rig.session.stats().handlersCut, c.expectCut) << c.name;
    }
}

}  // namespace
