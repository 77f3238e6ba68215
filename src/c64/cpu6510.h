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
// Machine mode (runMachine) runs the processor as the C64 does, for tunes
// that drive the hardware themselves: every instruction counts its NMOS
// cycles (with the page-crossing and branch penalties), instructions are
// fetched through the banking (the ROM areas of the I/O image run as code),
// BRK, RTI, JSR and JMP behave as on the chip, SP wraps in page 1, and IRQ
// (level-triggered, masked by I) and NMI (edge-triggered) are taken between
// instructions. The VIC-II and CIA pages go to the memory map's
// MachineDevices. The routine calls above know nothing of it: their code
// is compiled without any of the machine-mode bookkeeping.
//
// Addresses that run past $FFFF (operand bytes of an instruction at $FFFE or
// $FFFF, a return address at $FFFF, a stack that wandered off page 1) wrap
// to $0000 as on the chip's 16-bit address bus, so nothing ever reaches
// outside the two 64 KiB images.
#pragma once

#include <cstdint>
#include <memory>

namespace resonote {

class C64Memory;
class RoutineTranslator;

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

// Why a machine-mode run ended.
enum class MachineEnd : std::uint8_t {
    Deadline,             // the cycle count reached the deadline (see runMachine)
    InstructionLimit,     // the run's instruction bound was reached first
    ReturnFromInterrupt,  // an RTI ran while setStopAfterRti(true) was in force
};

struct MachineResult {
    MachineEnd end = MachineEnd::Deadline;
    std::uint32_t instructions = 0;  // instructions executed (interrupt entries not included)
    std::uint32_t irqEntries = 0;    // IRQ entries taken during the run
    std::uint32_t nmiEntries = 0;    // NMI entries taken during the run
};

// The registers as a machine-mode program sees them (SP within page 1).
struct CpuRegisters {
    std::uint16_t pc = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t p = 0x24;  // bit 5 and I; B does not exist in the register
    std::uint8_t sp = 0xFF;
};

// The interrupt lines and the stop cycle of a machine-mode run, with what
// the interrupt poll at the next instruction boundary needs to know.
struct CpuInterruptLines {
    // irqUntil while the IRQ line is held; no cycle count ever gets near it.
    static constexpr std::uint64_t kHeld = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kNoCycle = ~std::uint64_t{0};

    std::uint64_t deadline = 0;
    // The IRQ line was asserted during the cycles [irqFrom, irqUntil) of its
    // latest assertion (both 0: never).
    std::uint64_t irqFrom = 0;
    std::uint64_t irqUntil = 0;
    std::uint64_t nmiEdge = 0;  // the cycle of the pending NMI's edge
    // The instruction ending at iChangedAt was a CLI, SEI or PLP, and
    // iBefore holds the I flag it found; the one ending at shortPollAt was a
    // taken branch that stayed in its page.
    std::uint64_t iChangedAt = kNoCycle;
    std::uint64_t shortPollAt = kNoCycle;
    std::uint8_t iBefore = 0;
    bool nmi = false;
    bool nmiPending = false;
    bool stopAfterRti = false;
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

    explicit Cpu6510(C64Memory& memory);
    ~Cpu6510();
    Cpu6510(const Cpu6510&) = delete;
    Cpu6510& operator=(const Cpu6510&) = delete;

    // Stores the port value in RAM byte 1 (recomputing the banking), sets
    // A, X, Y, SP = $01FF and P = $20, clears the voices' gate-write flags
    // and runs the routine at the address until it ends.
    RoutineResult runRoutine(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x, std::uint8_t y) {
        if (translator_ != nullptr) return translateRoutine(address, port, a, x, y);
        const RoutineResult result = interpretRoutine(address, port, a, x, y);
        if (translation_ == Translation::Waiting) countInterpreted(result.instructions);
        return result;
    }

    // Whether routine calls run as translated host code (RoutineTranslator)
    // instead of being interpreted; the results are the same either way,
    // only the speed differs.
    //
    // By default (where the host has a translator) the calls start
    // interpreted, and the translator takes over once they have run
    // kInstructionsBeforeTranslation instructions: making it costs about as
    // much as interpreting that many, so a short or light conversion never
    // pays for it. From then on every kReviewCalls calls are reviewed, and
    // the translator is given up for good (interpreting again) when they
    // rewrote translated code more than once every two calls, or handed
    // more than an eighth of their instructions to the interpreter: a player
    // that flips its own opcodes every frame runs faster interpreted.
    //
    // setTranslation(true) translates from the next call on, without the
    // review; setTranslation(false) interprets. Both hold for good (tests
    // and benchmarks compare the two ways).
    static constexpr std::uint64_t kInstructionsBeforeTranslation = 1'000'000;
    static constexpr std::uint32_t kReviewCalls = 256;
    void setTranslation(bool on);
    bool translation() const { return translator_ != nullptr; }
    const RoutineTranslator* translator() const { return translator_.get(); }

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

    // --- machine mode ---------------------------------------------------------

    // The registers of the next machine-mode run (B is dropped, bit 5 set);
    // a run continues from wherever the last one stopped.
    void setRegisters(const CpuRegisters& registers);
    CpuRegisters registers() const;

    // The cycle count: cycles run since it was last set. Between runs it is
    // the cycle at which the next instruction starts. During a run the
    // devices get the cycle of each access as an argument instead.
    // Setting it carries the poll state of the instruction that ended at
    // the old count over to the new one (the idle-loop skip moves time on
    // by whole rounds of a loop).
    std::uint64_t cycles() const { return cycles_; }
    void setCycles(std::uint64_t cycles);

    // The interrupt lines are polled as the NMOS chip does it, before the
    // last cycle of each instruction: an interrupt is taken after an
    // instruction when its line was asserted (for NMI: its edge had come) by
    // the instruction's second-to-last cycle, else after the next one. A
    // taken branch that stays in its page polls a cycle earlier still (its
    // third cycle polls nothing). CLI, SEI and PLP change I in their last
    // cycle, after the poll: the poll after them sees the old I, so after a
    // CLI one more instruction runs before a waiting IRQ is taken, and
    // right after a SEI a waiting IRQ is still taken once. The I that RTI
    // pulls counts at once.
    //
    // The IRQ line: while asserted and I is clear, an IRQ is taken (and
    // again after RTI if still asserted). The form with a cycle sets the
    // level from that cycle on (an access's cycle, or the cycle at which a
    // chip's line rose by itself); the form without sets it as if it had
    // stood long before.
    void setIrqLine(bool asserted);
    void setIrqLine(bool asserted, std::uint64_t cycle);
    bool irqLine() const { return lines_.irqUntil == CpuInterruptLines::kHeld; }
    // The NMI line: asserting it (a change from released to asserted) makes
    // one NMI pending; holding it asserted makes no more. The cycle is that
    // of the edge, as above.
    void setNmiLine(bool asserted) { setNmiLine(asserted, 0); }
    void setNmiLine(bool asserted, std::uint64_t cycle);
    bool nmiLine() const { return lines_.nmi; }
    bool nmiPending() const { return lines_.nmiPending; }
    // Whether the next run starts with an interrupt entry (by the poll
    // above); a pending NMI or a held IRQ with I clear may wait one
    // instruction more.
    bool interruptDue() const;

    // Whether runMachine returns right after each RTI (the end of an
    // interrupt handler).
    void setStopAfterRti(bool stop) { lines_.stopAfterRti = stop; }

    // Runs whole instructions, and interrupt entries (7 cycles each) at the
    // boundaries between them, for as long as cycles() is below the
    // deadline when the next one would start: the last instruction may end
    // past it. Stops after at most instructionLimit instructions (at least
    // 1). The devices may move the deadline of the running call earlier with
    // stopAt().
    MachineResult runMachine(std::uint64_t deadline, std::uint32_t instructionLimit);
    void stopAt(std::uint64_t cycle) {
        if (cycle < lines_.deadline) lines_.deadline = cycle;
    }

    // NMOS cycles of an opcode, without the page-crossing and branch
    // penalties.
    static std::uint8_t baseCycles(std::uint8_t opcode);

private:
    RoutineResult interpretRoutine(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x,
                                   std::uint8_t y);
    RoutineResult translateRoutine(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x,
                                   std::uint8_t y);
    void countInterpreted(std::uint32_t instructions);
    void reviewTranslation(std::uint32_t instructions);
    bool startTranslator();

    // Off: interpreting for good. Waiting: interpreting until the calls
    // have run enough instructions. Reviewed: translating, under review.
    // Forced: translating for good.
    enum class Translation : std::uint8_t { Off, Waiting, Reviewed, Forced };

    C64Memory& memory_;
    std::unique_ptr<RoutineTranslator> translator_;
    Translation translation_ = Translation::Off;
    // Waiting: the instructions interpreted so far. Reviewed: the calls and
    // instructions of the current review window, and the translator's
    // counts of code rewrites and interpreted instructions at its start.
    std::uint64_t reviewInstructions_ = 0;
    std::uint32_t reviewCalls_ = 0;
    std::uint64_t reviewCodeWrites_ = 0;
    std::uint64_t reviewStepped_ = 0;
    std::uint32_t instructionLimit_ = kDefaultInstructionLimit;

    std::uint8_t a_ = 0;
    std::uint8_t x_ = 0;
    std::uint8_t y_ = 0;
    std::uint8_t p_ = kUnused;
    std::uint16_t sp_ = 0x01FF;
    std::uint32_t pc_ = 0;
    bool stackInRange_ = true;
    std::uint64_t cycles_ = 0;
    CpuInterruptLines lines_;
};

}  // namespace resonote
