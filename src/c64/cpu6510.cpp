// Cpu6510: the opcode map, the addressing modes and the operations.
//
// The opcode map (opcode_map.h) is the whole instruction set: one
// {operation, mode, cycles} entry per opcode, laid out as the chip's 16 x 16
// matrix.
// runRoutine() and runMachine() dispatch through a table of 256 handlers
// generated from the same grid; handler XX expands into
// execute<kOpcodeMap[0xXX].op, kOpcodeMap[0xXX].mode>, so each opcode is
// compiled as its own straight-line code with the registers held in locals,
// and ends with its own dispatch of the next.
//
// Memory paths follow the C64 player model: instruction bytes, zero-page
// operands, the (zp,X)/(zp),Y pointers and the stack use the RAM image
// directly; every other data access goes through the readByte and
// writeByte of C64Memory::Bus, which decode the banking. The RAM image is
// the start of the Bus, so one pointer serves both. Machine mode fetches
// instructions through the banking too (C64Memory::codeByte) and sends data
// accesses through machineRead and machineWrite, with the cycle of each.
// stepRoutine runs one instruction of a routine call from a given state, for
// the translator (RoutineTranslator), with the same Core logging its stores.
// Read-modify-write exists once (modify()): one read and one write of the
// final value, and in machine mode the NMOS chip's extra write of the
// unmodified value.
//
// The status register is kept unpacked while running: N and Z in one
// value (see Core::nz), C as 0/1, and V, D, I, B as they are in P; PHP and
// the end of the call pack it again.
#include "c64/cpu6510.h"

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "c64/c64_memory.h"
#include "c64/opcode_map.h"
#include "c64/routine_step.h"
#include "c64/routine_translator.h"

namespace resonote {

// The two interpreters start on a 64-byte boundary. Their handlers lie at
// fixed offsets from the start, so the start decides which handlers straddle
// a cache line or a fetch block; left to the linker it moved with every
// change elsewhere in the program, and the same code ran up to 8 % faster or
// slower for it.
#if defined(__GNUC__)
#define RESONOTE_ALWAYS_INLINE [[gnu::always_inline]] inline
#define RESONOTE_INTERPRETER_ALIGNMENT [[gnu::aligned(64)]]
#define RESONOTE_EXPECT(condition, expected) __builtin_expect(static_cast<long>(condition), static_cast<long>(expected))
#else
#define RESONOTE_ALWAYS_INLINE inline
#define RESONOTE_INTERPRETER_ALIGNMENT
#define RESONOTE_EXPECT(condition, expected) (condition)
#endif

namespace {

using namespace cpu6510;

constexpr bool isZeroPageMode(Mode m) { return m == Mode::Zp || m == Mode::Zpx || m == Mode::Zpy; }

// Reads through abs,X, abs,Y and (zp),Y take one cycle more when the index
// carries into the high byte of the address: the chip first reads from the
// uncorrected address. Stores and read-modify-write always take that cycle
// (it is in their count).
constexpr bool takesPagePenalty(Op op, Mode m) {
    using enum Op;
    const bool indexed = m == Mode::Abx || m == Mode::Aby || m == Mode::Izy;
    const bool readsOnly = op == LDA || op == LDX || op == LDY || op == LAX || op == ORA || op == AND || op == EOR ||
                           op == ADC || op == SBC || op == CMP || op == NOP || op == LAS;
    return indexed && readsOnly;
}

// The branches that real tunes take more often than not. Over every play
// call of the shared collection BPL is taken 67 % of the time, BVC 83 %,
// BCS 64 % and BNE 65 %; BMI 50 %, BCC 47 %, BEQ 40 % and BVS 15 %.
constexpr bool usuallyTaken(Op op) {
    using enum Op;
    return op == BPL || op == BVC || op == BCS || op == BNE;
}

constexpr bool inPageOne(std::uint16_t sp) { return sp >= 0x0100 && sp <= 0x01FF; }

// A routine that did not end through the stack pointer found it in page 1
// at its last check.
constexpr bool stackStayedInRange(RoutineEnd end) {
    return end != RoutineEnd::Returned && end != RoutineEnd::StackOverflow;
}

// The instructions after which the stack pointer may have left page 1 and
// been found out: returns, and calls or jumps (a jump into ROM returns).
// PHA, PHP, PLA and PLP move SP without checking it; TXS, TAS and LAS put
// it back into page 1.
constexpr bool checksStack(Op op) {
    return op == Op::RTS || op == Op::RTI || op == Op::BRK || op == Op::JSR || op == Op::JMP;
}

// The cycle whose lines the interrupt poll after the instruction that ended
// at `cycles` saw: its second-to-last, or a taken branch's first.
inline std::uint64_t pollCycle(const CpuInterruptLines& lines, std::uint64_t cycles) {
    const std::uint64_t back = lines.shortPollAt == cycles ? 3 : 2;
    return cycles > back ? cycles - back : 0;
}

// Whether the interrupt is taken at the boundary at `cycles` (NMI first).
inline bool nmiDueAt(const CpuInterruptLines& lines, std::uint64_t cycles) {
    return lines.nmiPending && lines.nmiEdge <= pollCycle(lines, cycles);
}
inline bool irqDueAt(const CpuInterruptLines& lines, std::uint64_t cycles, std::uint8_t p) {
    const std::uint8_t i = lines.iChangedAt == cycles ? lines.iBefore : p;
    if ((i & Cpu6510::kInterrupt) != 0) return false;
    const std::uint64_t at = pollCycle(lines, cycles);
    return lines.irqFrom <= at && at < lines.irqUntil;
}

// P from the unpacked flags (see Core::nz).
RESONOTE_ALWAYS_INLINE std::uint8_t packedStatus(unsigned nz, unsigned c, unsigned vdib) {
    return static_cast<std::uint8_t>(((nz & 0x180) != 0 ? Cpu6510::kNegative : 0) | Cpu6510::kUnused | vdib |
                                     ((nz & 0xFF) == 0 ? Cpu6510::kZero : 0) | c);
}

// No write log: the interpreters' own instantiations.
struct NoWriteLog {};

// The processor while one routine runs (Machine = false, runRoutine) or
// while machine time runs (Machine = true, runMachine); with Logged, the
// routine-call form that logs its RAM stores (stepRoutine). It lives in the
// run's frame and never has its address taken outside these inlined
// members, so the compiler keeps the registers in machine registers. The
// PSID path has no cycle count and no devices: every machine-mode addition
// is an `if constexpr (Machine)` that vanishes from its code.
template <bool Machine, bool Logged = false>
struct Core {
    C64Memory& memory;  // machine mode only
    C64Memory::Bus& bus;

    std::uint32_t pc;  // may reach $10000, which ends the routine
    std::uint16_t sp;
    std::uint8_t a, x, y;
    // N and Z together: Z is set when the low byte is 0, N when bit 7 or
    // bit 8 is set. Usually both come from one result (nz = result); the
    // few instructions whose N and Z differ (BIT, decimal ADC, PLP) put N
    // into bit 8 and a non-zero stand-in into the low byte.
    std::uint16_t nz;
    std::uint8_t c;     // 0 or 1
    std::uint8_t vdib;  // the V, D, I and B bits as in P
    // Machine mode only: the cycle count (already including the whole
    // current instruction while it runs) and the interrupt lines.
    std::uint64_t cycles;
    CpuInterruptLines* lines;
    [[no_unique_address]] std::conditional_t<Logged, RoutineWriteLog*, NoWriteLog> log{};

    RESONOTE_ALWAYS_INLINE void logWrite(std::uint16_t address) {
        if constexpr (Logged) log->address[log->count++ & 3] = address;
    }

    // The RAM image, at a fixed offset in the bus's block: one base register
    // serves the RAM and the page maps.
    RESONOTE_ALWAYS_INLINE std::uint8_t* ram() const { return bus.ram(); }

    // --- status register ----------------------------------------------------

    static constexpr std::uint8_t kVdibBits =
        Cpu6510::kOverflow | Cpu6510::kDecimal | Cpu6510::kInterrupt | Cpu6510::kBreak;

    RESONOTE_ALWAYS_INLINE void setNZ(std::uint8_t value) { nz = value; }
    RESONOTE_ALWAYS_INLINE void setNZ(bool negative, bool zero) {
        nz = static_cast<std::uint16_t>((negative ? 0x100 : 0) | (zero ? 0 : 1));
    }
    RESONOTE_ALWAYS_INLINE bool negative() const { return (nz & 0x180) != 0; }
    RESONOTE_ALWAYS_INLINE bool zero() const { return static_cast<std::uint8_t>(nz) == 0; }
    RESONOTE_ALWAYS_INLINE void setOverflow(unsigned bit) {
        vdib = static_cast<std::uint8_t>((vdib & ~unsigned{Cpu6510::kOverflow}) | ((bit & 1u) << 6));
    }
    RESONOTE_ALWAYS_INLINE bool overflow() const { return (vdib & Cpu6510::kOverflow) != 0; }
    RESONOTE_ALWAYS_INLINE bool decimal() const { return (vdib & Cpu6510::kDecimal) != 0; }

    RESONOTE_ALWAYS_INLINE std::uint8_t packStatus() const { return packedStatus(nz, c, vdib); }
    RESONOTE_ALWAYS_INLINE void unpackStatus(std::uint8_t p) {
        setNZ((p & Cpu6510::kNegative) != 0, (p & Cpu6510::kZero) != 0);
        c = p & Cpu6510::kCarry;
        vdib = p & kVdibBits;
    }
    // PLP and RTI. On the chip B is no flag and a pulled B is lost; routine
    // calls keep it.
    RESONOTE_ALWAYS_INLINE void pullStatus() {
        const std::uint8_t pulled = pull();
        unpackStatus(Machine ? static_cast<std::uint8_t>(pulled & ~Cpu6510::kBreak)
                             : static_cast<std::uint8_t>(pulled | Cpu6510::kUnused));
    }

    // --- instruction stream (wraps past $FFFF) ------------------------------------
    // Routine calls fetch from RAM, machine mode through the banking. An
    // instruction starts at $FFFF at the latest, so a routine call's fetch
    // address is at most $10001, which the RAM image's wrap bytes cover.

    RESONOTE_ALWAYS_INLINE std::uint8_t codeAt(std::uint32_t address) const {
        if constexpr (Machine)
            return memory.codeByte(static_cast<std::uint16_t>(address));
        else
            return ram()[address];
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t fetch() { return codeAt(pc++); }
    RESONOTE_ALWAYS_INLINE std::uint16_t fetchWord() {
        if constexpr (!Machine && std::endian::native == std::endian::little) {
            // The two operand bytes as one unaligned load: the 6510 is
            // little-endian too, and the wrap bytes lie right after $FFFF.
            std::uint16_t word;
            std::memcpy(&word, ram() + pc, sizeof word);
            pc += 2;
            return word;
        } else {
            const std::uint8_t lo = fetch();
            return static_cast<std::uint16_t>(lo | (fetch() << 8));
        }
    }

    // --- stack (always RAM) ------------------------------------------------------
    // In a routine call SP is a full address, not confined to page 1 (leaving
    // it ends the routine); in machine mode it wraps in page 1 as on the chip.

    RESONOTE_ALWAYS_INLINE void push(std::uint8_t value) {
        if constexpr (Machine) {
            ram()[0x0100 | (sp & 0xFF)] = value;
            sp = static_cast<std::uint16_t>(0x0100 | ((sp - 1) & 0xFF));
        } else {
            logWrite(sp);
            ram()[sp--] = value;
        }
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t pull() {
        if constexpr (Machine) {
            sp = static_cast<std::uint16_t>(0x0100 | ((sp + 1) & 0xFF));
            return ram()[sp];
        } else {
            return ram()[++sp];
        }
    }

    // The return of RTS, RTI and BRK, and of a call or jump into ROM. True
    // when it took SP out of page 1.
    RESONOTE_ALWAYS_INLINE bool returnFromSubroutine() {
        const std::uint8_t lo = ram()[static_cast<std::uint16_t>(sp + 1)];
        const std::uint8_t hi = ram()[static_cast<std::uint16_t>(sp + 2)];
        pc = static_cast<std::uint32_t>(lo | (hi << 8)) + 1;
        sp = static_cast<std::uint16_t>(sp + 2);
        return !inPageOne(sp);
    }

    // --- addressing -----------------------------------------------------------

    // The pointer of (zp,X) and (zp),Y: its high byte wraps to $00 from $FF.
    // Below $FF both bytes are one little-endian load.
    RESONOTE_ALWAYS_INLINE std::uint16_t zeroPageWord(std::uint8_t pointer) const {
        if constexpr (std::endian::native == std::endian::little) {
            if (pointer != 0xFF) [[likely]] {
                std::uint16_t word;
                std::memcpy(&word, ram() + pointer, sizeof word);
                return word;
            }
        }
        return static_cast<std::uint16_t>(ram()[pointer] | (ram()[static_cast<std::uint8_t>(pointer + 1)] << 8));
    }

    // Effective address of a memory operand; consumes the operand bytes.
    template <Mode M>
    RESONOTE_ALWAYS_INLINE std::uint16_t effectiveAddress() {
        if constexpr (M == Mode::Zp) {
            return fetch();
        } else if constexpr (M == Mode::Zpx) {
            return static_cast<std::uint8_t>(fetch() + x);
        } else if constexpr (M == Mode::Zpy) {
            return static_cast<std::uint8_t>(fetch() + y);
        } else if constexpr (M == Mode::Izx) {
            return zeroPageWord(static_cast<std::uint8_t>(fetch() + x));
        } else if constexpr (M == Mode::Izy) {
            return static_cast<std::uint16_t>(zeroPageWord(fetch()) + y);
        } else if constexpr (M == Mode::Abs) {
            return fetchWord();
        } else if constexpr (M == Mode::Abx) {
            return static_cast<std::uint16_t>(fetchWord() + x);
        } else if constexpr (M == Mode::Aby) {
            return static_cast<std::uint16_t>(fetchWord() + y);
        } else {
            static_assert(M == Mode::Abs, "mode has no memory operand");
        }
    }

    // Data accesses outside page 0. In machine mode `before` is how many
    // cycles before the end of the instruction the access happens.
    RESONOTE_ALWAYS_INLINE std::uint8_t readData(std::uint16_t address, unsigned before = 1) {
        if constexpr (Machine)
            return memory.machineRead(address, cycles - before);
        else
            return bus.readByte(address);
    }
    RESONOTE_ALWAYS_INLINE void writeData(std::uint16_t address, std::uint8_t value, unsigned before = 1) {
        if constexpr (Machine)
            memory.machineWrite(address, value, cycles - before);
        else {
            logWrite(address);
            bus.writeByte(address, value);
        }
    }

    // The page-crossing cycle of an indexed read (machine mode only): the
    // index carried into the high byte of `address` exactly when the low
    // byte it left is below the index.
    RESONOTE_ALWAYS_INLINE void addPagePenalty(std::uint16_t address, std::uint8_t index) {
        if constexpr (Machine) cycles += (address & 0xFFu) < index;
    }

    // The read operand of instruction O.
    template <Op O, Mode M>
    RESONOTE_ALWAYS_INLINE std::uint8_t load() {
        if constexpr (M == Mode::Imm) {
            return fetch();
        } else if constexpr (isZeroPageMode(M)) {
            return ram()[effectiveAddress<M>()];
        } else {
            const std::uint16_t address = effectiveAddress<M>();
            if constexpr (takesPagePenalty(O, M)) addPagePenalty(address, M == Mode::Abx ? x : y);
            return readData(address);
        }
    }

    // A zero-page store to address 1 is a write to the processor port.
    RESONOTE_ALWAYS_INLINE void writeZeroPage(std::uint16_t address, std::uint8_t value) {
        logWrite(address);
        ram()[address] = value;
        if (address == 1) [[unlikely]]
            bus.updateBanking();
    }

    template <Mode M>
    RESONOTE_ALWAYS_INLINE void store(std::uint8_t value) {
        const std::uint16_t address = effectiveAddress<M>();
        if constexpr (isZeroPageMode(M))
            writeZeroPage(address, value);
        else
            writeData(address, value);
    }

    // Read-modify-write: one read, one write of the final value. Returns the
    // result for the combined undocumented operations.
    template <Mode M, typename F>
    RESONOTE_ALWAYS_INLINE std::uint8_t modify(F operation) {
        if constexpr (M == Mode::Acc) {
            a = operation(a);
            return a;
        } else if constexpr (isZeroPageMode(M)) {
            const std::uint16_t address = effectiveAddress<M>();
            const std::uint8_t result = operation(ram()[address]);
            writeZeroPage(address, result);
            return result;
        } else {
            const std::uint16_t address = effectiveAddress<M>();
            const std::uint8_t value = readData(address, 3);
            // The NMOS chip writes the unmodified value back first; only
            // the devices can tell.
            if constexpr (Machine) writeData(address, value, 2);
            const std::uint8_t result = operation(value);
            writeData(address, result);
            return result;
        }
    }

    // --- ALU ------------------------------------------------------------------

    RESONOTE_ALWAYS_INLINE std::uint8_t shiftLeft(std::uint8_t m) {
        c = m >> 7;
        const auto r = static_cast<std::uint8_t>(m << 1);
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t shiftRight(std::uint8_t m) {
        c = m & 1;
        const auto r = static_cast<std::uint8_t>(m >> 1);
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t rotateLeft(std::uint8_t m) {
        const auto r = static_cast<std::uint8_t>((m << 1) | c);
        c = m >> 7;
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t rotateRight(std::uint8_t m) {
        const auto r = static_cast<std::uint8_t>((m >> 1) | (c << 7));
        c = m & 1;
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t increment(std::uint8_t m) {
        const auto r = static_cast<std::uint8_t>(m + 1);
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t decrement(std::uint8_t m) {
        const auto r = static_cast<std::uint8_t>(m - 1);
        setNZ(r);
        return r;
    }

    RESONOTE_ALWAYS_INLINE void compare(std::uint8_t reg, std::uint8_t m) {
        c = reg >= m;
        setNZ(static_cast<std::uint8_t>(reg - m));
    }

    RESONOTE_ALWAYS_INLINE void binaryAdd(std::uint8_t m) {
        const unsigned t = unsigned{a} + m + c;
        setOverflow((~(a ^ m) & (a ^ t)) >> 7);
        c = t > 0xFF;
        a = static_cast<std::uint8_t>(t);
        setNZ(a);
    }

    RESONOTE_ALWAYS_INLINE void addWithCarry(std::uint8_t m) {
        if (!decimal()) [[likely]] {
            binaryAdd(m);
            return;
        }
        // The NMOS chip's decimal addition: the low digit is corrected
        // first (a digit sum of 10 or more gives digit + 6 and a carry into
        // the high digit), N and V come from the sum at that point, taken
        // as signed for V, and the high digit is corrected last, which
        // gives the carry. Z is that of the binary sum. Inputs that are not
        // decimal digits follow the same steps.
        unsigned low = (a & 0x0Fu) + (m & 0x0Fu) + c;
        if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
        const unsigned sum = (a & 0xF0) + (m & 0xF0) + low;
        const int signedSum =
            static_cast<std::int8_t>(a & 0xF0) + static_cast<std::int8_t>(m & 0xF0) + static_cast<int>(low);
        setNZ((sum & 0x80) != 0, ((a + m + c) & 0xFF) == 0);
        setOverflow(signedSum < -128 || signedSum > 127 ? 1 : 0);
        c = sum >= 0xA0;
        a = static_cast<std::uint8_t>(c ? sum + 0x60 : sum);
    }

    RESONOTE_ALWAYS_INLINE void subtractWithCarry(std::uint8_t m) {
        if (!decimal()) [[likely]] {
            binaryAdd(static_cast<std::uint8_t>(~m));
            return;
        }
        // The NMOS chip's decimal subtraction sets N, V, Z and C exactly as
        // the binary one; only A gets the digit corrections: a borrow out of
        // a digit subtracts 6 more from it.
        const int minuend = a;
        const int borrow = 1 - c;
        binaryAdd(static_cast<std::uint8_t>(~m));
        int low = (minuend & 0x0F) - (m & 0x0F) - borrow;
        if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
        int difference = (minuend & 0xF0) - (m & 0xF0) + low;
        if (difference < 0) difference -= 0x60;
        a = static_cast<std::uint8_t>(difference & 0xFF);
    }

    // --- control flow ---------------------------------------------------------

    // Whether branch O is taken.
    template <Op O>
    RESONOTE_ALWAYS_INLINE bool branchTaken() const {
        using enum Op;
        if constexpr (O == BPL) return !negative();
        if constexpr (O == BMI) return negative();
        if constexpr (O == BVC) return !overflow();
        if constexpr (O == BVS) return overflow();
        if constexpr (O == BCC) return c == 0;
        if constexpr (O == BCS) return c != 0;
        if constexpr (O == BNE) return !zero();
        if constexpr (O == BEQ) return zero();
    }

    // Where a taken branch goes, with pc at its offset byte: the offset
    // counts from the next instruction, and the address wraps at $FFFF.
    RESONOTE_ALWAYS_INLINE std::uint32_t branchTarget() const {
        const auto offset = static_cast<std::int8_t>(codeAt(pc));
        return (static_cast<std::uint32_t>(static_cast<std::int32_t>(pc) + offset) & 0xFFFF) + 1;
    }

    // A taken branch takes a cycle more, and one more again when it lands in
    // another page than the instruction after it. (Routine calls run their
    // branches in runRoutine itself.)
    RESONOTE_ALWAYS_INLINE void branch(bool taken) {
        if (taken) {
            const std::uint32_t next = pc + 1;
            pc = branchTarget();
            if constexpr (Machine) {
                const std::uint32_t crossed = ((next ^ pc) >> 8) & 1;
                cycles += 1 + crossed;
                if (crossed == 0) lines->shortPollAt = cycles;
            }
        } else {
            ++pc;
        }
    }

    // A jump or call into a mapped ROM area has no code to run: it returns
    // (true when that return took SP out of page 1). In machine mode the ROM
    // areas hold the engine's code and are run.
    RESONOTE_ALWAYS_INLINE bool jumpTo(std::uint16_t target) {
        pc = target;
        if constexpr (!Machine) {
            if (bus.romMapped(target)) [[unlikely]]
                return returnFromSubroutine();
        }
        return false;
    }

    // Machine mode: CLI, SEI and PLP set I in their last cycle, after the
    // interrupt poll, which still sees the I they found.
    RESONOTE_ALWAYS_INLINE void iChangesLate() {
        if constexpr (Machine) {
            lines->iChangedAt = cycles;
            lines->iBefore = vdib;
        }
    }

    // Machine mode: the 7-cycle entry of an IRQ or NMI (B clear in the
    // pushed P) and of BRK (B set), through the vector as the banking maps
    // it.
    RESONOTE_ALWAYS_INLINE void enterInterrupt(std::uint16_t vector, std::uint8_t breakBit) {
        const auto address = static_cast<std::uint16_t>(pc);
        push(static_cast<std::uint8_t>(address >> 8));
        push(static_cast<std::uint8_t>(address));
        push(static_cast<std::uint8_t>(packStatus() | breakBit));
        vdib |= Cpu6510::kInterrupt;
        const std::uint8_t lo = bus.readByte(vector);
        const std::uint8_t hi = bus.readByte(static_cast<std::uint16_t>(vector + 1));
        pc = static_cast<std::uint32_t>(lo | (hi << 8));
    }

    // The (L + 2) operand of SHA abs,Y, SHX, SHY and TAS: L is the operand's
    // low byte, read before the high byte; returns the indexed address.
    template <Mode M>
    RESONOTE_ALWAYS_INLINE std::uint16_t unstableStoreAddress(std::uint8_t& lowPlusTwo) {
        const std::uint8_t lo = fetch();
        const std::uint8_t hi = fetch();
        lowPlusTwo = static_cast<std::uint8_t>(lo + 2);
        const std::uint16_t base = static_cast<std::uint16_t>(lo | (hi << 8));
        return static_cast<std::uint16_t>(base + (M == Mode::Abx ? x : y));
    }

    // --- one instruction --------------------------------------------------------

    // Runs the operation; true when a routine call's stack check found SP
    // outside page 1 (only calls, jumps and returns check it).
    template <Op O, Mode M>
    RESONOTE_ALWAYS_INLINE bool execute() {
        using enum Op;
        // Loads, stores and register operations
        if constexpr (O == LDA) {
            a = load<O, M>();
            setNZ(a);
        } else if constexpr (O == LDX) {
            x = load<O, M>();
            setNZ(x);
        } else if constexpr (O == LDY) {
            y = load<O, M>();
            setNZ(y);
        } else if constexpr (O == STA) {
            store<M>(a);
        } else if constexpr (O == STX) {
            store<M>(x);
        } else if constexpr (O == STY) {
            store<M>(y);
        } else if constexpr (O == TAX) {
            x = a;
            setNZ(x);
        } else if constexpr (O == TAY) {
            y = a;
            setNZ(y);
        } else if constexpr (O == TXA) {
            a = x;
            setNZ(a);
        } else if constexpr (O == TYA) {
            a = y;
            setNZ(a);
        } else if constexpr (O == TSX) {
            x = static_cast<std::uint8_t>(sp);
            setNZ(x);
        } else if constexpr (O == TXS) {
            sp = static_cast<std::uint16_t>(0x0100 + x);
        } else if constexpr (O == INX) {
            x = increment(x);
        } else if constexpr (O == INY) {
            y = increment(y);
        } else if constexpr (O == DEX) {
            x = decrement(x);
        } else if constexpr (O == DEY) {
            y = decrement(y);
        }
        // ALU
        else if constexpr (O == ORA) {
            a |= load<O, M>();
            setNZ(a);
        } else if constexpr (O == AND) {
            a &= load<O, M>();
            setNZ(a);
        } else if constexpr (O == EOR) {
            a ^= load<O, M>();
            setNZ(a);
        } else if constexpr (O == ADC) {
            addWithCarry(load<O, M>());
        } else if constexpr (O == SBC) {
            subtractWithCarry(load<O, M>());
        } else if constexpr (O == CMP) {
            compare(a, load<O, M>());
        } else if constexpr (O == CPX) {
            compare(x, load<O, M>());
        } else if constexpr (O == CPY) {
            compare(y, load<O, M>());
        } else if constexpr (O == BIT) {
            const std::uint8_t m = load<O, M>();
            setNZ((m & 0x80) != 0, (a & m) == 0);
            setOverflow(m >> 6);
        }
        // Read-modify-write
        else if constexpr (O == ASL) {
            modify<M>([this](std::uint8_t m) { return shiftLeft(m); });
        } else if constexpr (O == LSR) {
            modify<M>([this](std::uint8_t m) { return shiftRight(m); });
        } else if constexpr (O == ROL) {
            modify<M>([this](std::uint8_t m) { return rotateLeft(m); });
        } else if constexpr (O == ROR) {
            modify<M>([this](std::uint8_t m) { return rotateRight(m); });
        } else if constexpr (O == INC) {
            modify<M>([this](std::uint8_t m) { return increment(m); });
        } else if constexpr (O == DEC) {
            modify<M>([this](std::uint8_t m) { return decrement(m); });
        }
        // Flags
        else if constexpr (O == CLC) {
            c = 0;
        } else if constexpr (O == SEC) {
            c = 1;
        } else if constexpr (O == CLV) {
            vdib &= static_cast<std::uint8_t>(~Cpu6510::kOverflow);
        } else if constexpr (O == CLI) {
            iChangesLate();
            vdib &= static_cast<std::uint8_t>(~Cpu6510::kInterrupt);
        } else if constexpr (O == SEI) {
            iChangesLate();
            vdib |= Cpu6510::kInterrupt;
        } else if constexpr (O == CLD) {
            vdib &= static_cast<std::uint8_t>(~Cpu6510::kDecimal);
        } else if constexpr (O == SED) {
            vdib |= Cpu6510::kDecimal;
        }
        // Stack: no range check, a wandering SP simply uses other RAM.
        else if constexpr (O == PHA) {
            push(a);
        } else if constexpr (O == PHP) {
            // The chip has no B flag: PHP pushes it set. Routine calls keep
            // the B that their BRK stand-in sets.
            push(static_cast<std::uint8_t>(packStatus() | (Machine ? Cpu6510::kBreak : 0)));
        } else if constexpr (O == PLA) {
            a = pull();
            setNZ(a);
        } else if constexpr (O == PLP) {
            iChangesLate();
            pullStatus();
        }
        // Branches
        else if constexpr (isBranch(O)) {
            branch(branchTaken<O>());
        }
        // Calls, jumps and returns
        else if constexpr (O == JSR) {
            const std::uint16_t target = fetchWord();
            // The pushed address is that of the JSR's last byte.
            const auto last = static_cast<std::uint16_t>(pc - 1);
            push(static_cast<std::uint8_t>(last >> 8));
            push(static_cast<std::uint8_t>(last));
            // Whether or not the target returns at once, SP as it ends
            // up decides.
            jumpTo(target);
            if constexpr (!Machine) return !inPageOne(sp);
        } else if constexpr (O == JMP && M == Mode::Abs) {
            return jumpTo(fetchWord());
        } else if constexpr (O == JMP && M == Mode::Ind) {
            // The NMOS chip does not carry into the vector's high byte.
            const std::uint16_t vector = fetchWord();
            const std::uint8_t lo = readData(vector, 2);
            const std::uint8_t hi = readData(static_cast<std::uint16_t>((vector & 0xFF00) | ((vector + 1) & 0xFF)));
            return jumpTo(static_cast<std::uint16_t>(lo | (hi << 8)));
        } else if constexpr (Machine && O == RTS) {
            const std::uint8_t lo = pull();
            const std::uint8_t hi = pull();
            pc = static_cast<std::uint32_t>(lo | (hi << 8)) + 1;
        } else if constexpr (Machine && O == RTI) {
            pullStatus();
            const std::uint8_t lo = pull();
            const std::uint8_t hi = pull();
            pc = static_cast<std::uint32_t>(lo | (hi << 8));
        } else if constexpr (Machine && O == BRK) {
            // The byte after BRK is skipped: the pushed address is BRK + 2.
            ++pc;
            enterInterrupt(0xFFFE, Cpu6510::kBreak);
        } else if constexpr (O == RTS || O == RTI) {
            return returnFromSubroutine();
        } else if constexpr (O == BRK) {
            vdib |= Cpu6510::kBreak | Cpu6510::kInterrupt;
            return returnFromSubroutine();
        }
        // No-operations: NOP with an operand mode only skips its bytes.
        else if constexpr (O == NOP || O == JAM) {
            if constexpr (M == Mode::Abx) addPagePenalty(static_cast<std::uint16_t>(codeAt(pc) + x), x);
            pc += operandLength(M);
        }
        // Undocumented combinations
        else if constexpr (O == SLO) {
            a |= modify<M>([this](std::uint8_t m) { return shiftLeft(m); });
            setNZ(a);
        } else if constexpr (O == RLA) {
            a &= modify<M>([this](std::uint8_t m) { return rotateLeft(m); });
            setNZ(a);
        } else if constexpr (O == SRE) {
            a ^= modify<M>([this](std::uint8_t m) { return shiftRight(m); });
            setNZ(a);
        } else if constexpr (O == RRA) {
            addWithCarry(modify<M>([this](std::uint8_t m) { return rotateRight(m); }));
        } else if constexpr (O == DCP) {
            compare(a, modify<M>([](std::uint8_t m) { return static_cast<std::uint8_t>(m - 1); }));
        } else if constexpr (O == ISC) {
            subtractWithCarry(modify<M>([](std::uint8_t m) { return static_cast<std::uint8_t>(m + 1); }));
        } else if constexpr (O == SAX) {
            store<M>(static_cast<std::uint8_t>(a & x));
        } else if constexpr (O == LAX) {
            a = x = load<O, M>();
            setNZ(a);
        } else if constexpr (O == ANC) {
            a &= fetch();
            setNZ(a);
            c = a >> 7;
        } else if constexpr (O == ALR) {
            a = shiftRight(static_cast<std::uint8_t>(a & fetch()));
        } else if constexpr (O == ARR) {
            const std::uint8_t operand = fetch();
            if (!decimal()) {
                a = rotateRight(static_cast<std::uint8_t>(a & operand));
                setOverflow((a >> 6) ^ (a >> 5));
                c = a & 1;
            }
        } else if constexpr (O == ANE) {
            a = static_cast<std::uint8_t>(x & fetch());
            setNZ(a);
        } else if constexpr (O == LXA) {
            a = x = static_cast<std::uint8_t>((a | 0xEE) & fetch());
            setNZ(a);
        } else if constexpr (O == SBX) {
            const std::uint8_t operand = fetch();
            const auto ax = static_cast<std::uint8_t>(a & x);
            c = ax < operand;
            x = static_cast<std::uint8_t>(ax - operand);
            setNZ(x);
        } else if constexpr (O == SHA && M == Mode::Izy) {
            const std::uint8_t pointer = codeAt(pc);
            // The high byte comes through the bus at pointer + 1, without
            // the page-0 wrap of the address computation.
            const std::uint8_t high = bus.readByte(static_cast<std::uint16_t>(pointer + 1));
            const std::uint16_t address = effectiveAddress<Mode::Izy>();
            writeData(address, static_cast<std::uint8_t>(a & x & (high + 1)));
        } else if constexpr (O == SHA) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            writeData(address, static_cast<std::uint8_t>(a & x & lowPlusTwo));
        } else if constexpr (O == SHX) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            writeData(address, static_cast<std::uint8_t>(x & lowPlusTwo));
        } else if constexpr (O == SHY) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            writeData(address, static_cast<std::uint8_t>(y & lowPlusTwo));
        } else if constexpr (O == TAS) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            sp = static_cast<std::uint16_t>(0x0100 + (a & x));
            writeData(address, static_cast<std::uint8_t>(a & x & lowPlusTwo));
        } else if constexpr (O == LAS) {
            const std::uint8_t lo = fetch();
            ++pc;  // the high byte is skipped, nothing is read
            addPagePenalty(static_cast<std::uint16_t>(lo + y), y);
            x = static_cast<std::uint8_t>(static_cast<std::uint8_t>(y + lo) & static_cast<std::uint8_t>(sp));
            sp = static_cast<std::uint16_t>(0x0100 + x);
            a = x;
            setNZ(a);
        } else {
            static_assert(O == LDA && M == Mode::Imp, "opcode map entry without an implementation");
        }
        return false;
    }

    // Runs one opcode. In a routine call, true when it took the stack pointer
    // out of page 1, which ends the routine: only calls, jumps and returns
    // check the stack, so for every other opcode this is a constant false
    // and the check disappears from its code. In machine mode the cycles are
    // counted first (so that accesses know their cycle), and true means an
    // RTI with the stop after RTI requested.
    template <unsigned Opcode>
    RESONOTE_ALWAYS_INLINE bool step() {
        constexpr Instruction instruction = kOpcodeMap[Opcode];
        if constexpr (Machine) cycles += instruction.cycles;
        [[maybe_unused]] const bool leftPageOne = execute<instruction.op, instruction.mode>();
        if constexpr (Machine) {
            if constexpr (instruction.op == Op::RTI)
                return lines->stopAfterRti;
            else
                return false;
        } else if constexpr (checksStack(instruction.op)) {
            return leftPageOne;
        } else {
            return false;
        }
    }

    // Machine mode, after an instruction: whether an interrupt may be due
    // (nmiDue or irqDue decide). Cheap and never false when one is.
    RESONOTE_ALWAYS_INLINE bool interruptWaiting() const {
        return lines->nmiPending ||
               (lines->irqUntil + 3 > cycles && ((vdib & Cpu6510::kInterrupt) == 0 || lines->iChangedAt == cycles));
    }
    RESONOTE_ALWAYS_INLINE bool nmiDue() const { return nmiDueAt(*lines, cycles); }
    RESONOTE_ALWAYS_INLINE bool irqDue() const { return irqDueAt(*lines, cycles, vdib); }
};

// clang-format off
#define RESONOTE_OPCODE_GRID(X) \
    X(00) X(01) X(02) X(03) X(04) X(05) X(06) X(07) X(08) X(09) X(0A) X(0B) X(0C) X(0D) X(0E) X(0F) \
    X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(1A) X(1B) X(1C) X(1D) X(1E) X(1F) \
    X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(2A) X(2B) X(2C) X(2D) X(2E) X(2F) \
    X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(3A) X(3B) X(3C) X(3D) X(3E) X(3F) \
    X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(4A) X(4B) X(4C) X(4D) X(4E) X(4F) \
    X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(5A) X(5B) X(5C) X(5D) X(5E) X(5F) \
    X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(6A) X(6B) X(6C) X(6D) X(6E) X(6F) \
    X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) X(78) X(79) X(7A) X(7B) X(7C) X(7D) X(7E) X(7F) \
    X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(8A) X(8B) X(8C) X(8D) X(8E) X(8F) \
    X(90) X(91) X(92) X(93) X(94) X(95) X(96) X(97) X(98) X(99) X(9A) X(9B) X(9C) X(9D) X(9E) X(9F) \
    X(A0) X(A1) X(A2) X(A3) X(A4) X(A5) X(A6) X(A7) X(A8) X(A9) X(AA) X(AB) X(AC) X(AD) X(AE) X(AF) \
    X(B0) X(B1) X(B2) X(B3) X(B4) X(B5) X(B6) X(B7) X(B8) X(B9) X(BA) X(BB) X(BC) X(BD) X(BE) X(BF) \
    X(C0) X(C1) X(C2) X(C3) X(C4) X(C5) X(C6) X(C7) X(C8) X(C9) X(CA) X(CB) X(CC) X(CD) X(CE) X(CF) \
    X(D0) X(D1) X(D2) X(D3) X(D4) X(D5) X(D6) X(D7) X(D8) X(D9) X(DA) X(DB) X(DC) X(DD) X(DE) X(DF) \
    X(E0) X(E1) X(E2) X(E3) X(E4) X(E5) X(E6) X(E7) X(E8) X(E9) X(EA) X(EB) X(EC) X(ED) X(EE) X(EF) \
    X(F0) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(FA) X(FB) X(FC) X(FD) X(FE) X(FF)
// clang-format on

// Each opcode's code ends with its own checks and its own dispatch of the
// next opcode (threaded code), so the processor's branch predictor sees one
// indirect jump per opcode rather than a single shared one. GCC and Clang
// get a table of label addresses (labels as values); elsewhere the same grid
// is one switch in a loop.
#if defined(__GNUC__)
#define RESONOTE_LABEL_ADDRESS(code) &&opcode##code,
#define RESONOTE_DISPATCH_TABLE static void* const kDispatch[256] = {RESONOTE_OPCODE_GRID(RESONOTE_LABEL_ADDRESS)};
#define RESONOTE_DISPATCH(opcode) goto* kDispatch[opcode]
#define RESONOTE_HANDLER(code) opcode##code : RESONOTE_AFTER_INSTRUCTION(code) RESONOTE_DISPATCH(RESONOTE_NEXT_OPCODE);
#define RESONOTE_INTERPRETER RESONOTE_OPCODE_GRID(RESONOTE_HANDLER)
#else
#define RESONOTE_DISPATCH_TABLE
#define RESONOTE_DISPATCH(opcode) \
    do {                          \
        nextOpcode = (opcode);    \
        goto dispatch;            \
    } while (false)
#define RESONOTE_CASE(code)              \
    case 0x##code:                       \
        RESONOTE_AFTER_INSTRUCTION(code) \
        RESONOTE_DISPATCH(RESONOTE_NEXT_OPCODE);
#define RESONOTE_INTERPRETER \
    dispatch:                \
    switch (nextOpcode) { RESONOTE_OPCODE_GRID(RESONOTE_CASE) }
#endif

}  // namespace

Cpu6510::Cpu6510(C64Memory& memory) : memory_(memory) {
    if (RoutineTranslator::available()) translation_ = Translation::Waiting;
}

Cpu6510::~Cpu6510() = default;

bool Cpu6510::startTranslator() {
    if (translator_ == nullptr && RoutineTranslator::available()) {
        translator_ = std::make_unique<RoutineTranslator>(memory_);
        if (!translator_->ok()) translator_.reset();
    }
    return translator_ != nullptr;
}

void Cpu6510::setTranslation(bool on) {
    if (on && startTranslator()) {
        translation_ = Translation::Forced;
    } else {
        translator_.reset();
        translation_ = Translation::Off;
    }
}

void Cpu6510::countInterpreted(std::uint32_t instructions) {
    reviewInstructions_ += instructions;
    if (reviewInstructions_ < kInstructionsBeforeTranslation) return;
    translation_ = startTranslator() ? Translation::Reviewed : Translation::Off;
    reviewInstructions_ = 0;
    reviewCalls_ = 0;
    reviewCodeWrites_ = 0;
    reviewStepped_ = 0;
}

void Cpu6510::reviewTranslation(std::uint32_t instructions) {
    reviewInstructions_ += instructions;
    if (++reviewCalls_ < kReviewCalls) return;
    const TranslatorStats& stats = translator_->stats();
    const std::uint64_t codeWrites = stats.codeWriteExits - reviewCodeWrites_;
    const std::uint64_t stepped = stats.steppedInstructions - reviewStepped_;
    if (2 * codeWrites > kReviewCalls || 8 * stepped > reviewInstructions_) {
        translator_.reset();
        translation_ = Translation::Off;
        return;
    }
    reviewInstructions_ = 0;
    reviewCalls_ = 0;
    reviewCodeWrites_ = stats.codeWriteExits;
    reviewStepped_ = stats.steppedInstructions;
}

RoutineResult Cpu6510::translateRoutine(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x,
                                        std::uint8_t y) {
    RoutineState state;
    const RoutineResult result = translator_->run(address, port, a, x, y, instructionLimit_, state);
    a_ = static_cast<std::uint8_t>(state.a);
    x_ = static_cast<std::uint8_t>(state.x);
    y_ = static_cast<std::uint8_t>(state.y);
    p_ = packRoutineStatus(state);
    sp_ = static_cast<std::uint16_t>(state.sp);
    pc_ = state.pc;
    stackInRange_ = stackStayedInRange(result.end);
    if (translation_ == Translation::Reviewed) reviewTranslation(result.instructions);
    return result;
}

RESONOTE_INTERPRETER_ALIGNMENT RoutineResult Cpu6510::interpretRoutine(std::uint16_t address, std::uint8_t port,
                                                                       std::uint8_t a, std::uint8_t x, std::uint8_t y) {
    C64Memory::Bus& bus = memory_.bus();
    bus.ram()[1] = port;
    memory_.updateBanking();
    memory_.mirrorWrapBytes();
    memory_.writeFlags().clearGateFlags();

    Core<false> core{memory_, bus, address, 0x01FF, a, x, y, 1, 0, 0, 0, nullptr};
    // The limit is at least 1, and the first instruction always runs.
    std::uint32_t remaining = instructionLimit_;
    // Only the end of the call needs the object again; kept in memory, it
    // leaves one more machine register to the 6510's state.
    Cpu6510* volatile self = this;
    RoutineEnd end = RoutineEnd::InstructionLimit;
    [[maybe_unused]] unsigned nextOpcode = 0;

    // After an instruction: the end conditions, then the next opcode. The
    // instruction bound and the last two addresses share one rarely taken
    // path, which refreshes the wrap bytes (the routine may have written
    // $0000 or $0001 since). pc is at most $FFFF whenever an opcode is
    // fetched; running past it ends the routine as EndOfMemory even on the
    // last instruction the bound allows.
    //
    // A branch has two ways on, and each ends with its own checks and its
    // own dispatch of the next opcode: the host's predictor then learns the
    // next opcode of each way apart, and neither way jumps back to a shared
    // tail. The way real tunes take more often falls through. (Selecting the
    // next address without a host branch was measured a quarter slower: the
    // next dispatch then waits for the flags.)
#define RESONOTE_NEXT_OPCODE core.ram()[core.pc++]
#define RESONOTE_END_CHECKS                                 \
    if (--remaining == 0 || core.pc >= 0xFFFE) [[unlikely]] \
        goto limitOrEndOfMemory;
#define RESONOTE_AFTER_INSTRUCTION(code)                                     \
    if constexpr (constexpr Op op = kOpcodeMap[0x##code].op; isBranch(op)) { \
        if (RESONOTE_EXPECT(core.branchTaken<op>(), usuallyTaken(op))) {     \
            core.pc = core.branchTarget();                                   \
            RESONOTE_END_CHECKS                                              \
            RESONOTE_DISPATCH(RESONOTE_NEXT_OPCODE);                         \
        }                                                                    \
        ++core.pc;                                                           \
    } else if (core.step<0x##code>()) [[unlikely]]                           \
        goto stackLeftPageOne;                                               \
    RESONOTE_END_CHECKS

    RESONOTE_DISPATCH_TABLE
    RESONOTE_DISPATCH(RESONOTE_NEXT_OPCODE);
    RESONOTE_INTERPRETER

limitOrEndOfMemory:
    if (core.pc > 0xFFFF) goto endOfMemory;
    if (remaining == 0) goto finished;
    core.bus.mirrorWrapBytes();
    RESONOTE_DISPATCH(RESONOTE_NEXT_OPCODE);

#undef RESONOTE_AFTER_INSTRUCTION
#undef RESONOTE_END_CHECKS
#undef RESONOTE_NEXT_OPCODE

stackLeftPageOne:
    --remaining;
    end = core.sp < 0x0100 ? RoutineEnd::StackOverflow : RoutineEnd::Returned;
    goto finished;

endOfMemory:
    end = RoutineEnd::EndOfMemory;

finished:
    Cpu6510& cpu = *self;
    RoutineResult result;
    result.end = end;
    result.instructions = cpu.instructionLimit_ - remaining;

    cpu.a_ = core.a;
    cpu.x_ = core.x;
    cpu.y_ = core.y;
    cpu.p_ = core.packStatus();
    cpu.sp_ = core.sp;
    cpu.pc_ = core.pc;
    cpu.stackInRange_ = stackStayedInRange(end);
    return result;
}

void Cpu6510::setRegisters(const CpuRegisters& registers) {
    a_ = registers.a;
    x_ = registers.x;
    y_ = registers.y;
    p_ = static_cast<std::uint8_t>((registers.p | kUnused) & ~kBreak);
    sp_ = static_cast<std::uint16_t>(0x0100 | registers.sp);
    pc_ = registers.pc;
    stackInRange_ = true;
    lines_.iChangedAt = CpuInterruptLines::kNoCycle;
    lines_.shortPollAt = CpuInterruptLines::kNoCycle;
}

CpuRegisters Cpu6510::registers() const {
    CpuRegisters registers;
    registers.pc = static_cast<std::uint16_t>(pc_);
    registers.a = a_;
    registers.x = x_;
    registers.y = y_;
    registers.p = p_;
    registers.sp = static_cast<std::uint8_t>(sp_);
    return registers;
}

std::uint8_t Cpu6510::baseCycles(std::uint8_t opcode) { return kOpcodeMap[opcode].cycles; }

bool Cpu6510::interruptDue() const { return nmiDueAt(lines_, cycles_) || irqDueAt(lines_, cycles_, p_); }

void Cpu6510::setCycles(std::uint64_t cycles) {
    if (lines_.iChangedAt == cycles_) lines_.iChangedAt = cycles;
    if (lines_.shortPollAt == cycles_) lines_.shortPollAt = cycles;
    cycles_ = cycles;
}

void Cpu6510::setIrqLine(bool asserted) {
    lines_.irqFrom = 0;
    lines_.irqUntil = asserted ? CpuInterruptLines::kHeld : 0;
}

void Cpu6510::setIrqLine(bool asserted, std::uint64_t cycle) {
    if (asserted == irqLine()) return;
    if (asserted) {
        lines_.irqFrom = cycle;
        lines_.irqUntil = CpuInterruptLines::kHeld;
    } else {
        lines_.irqUntil = cycle;
    }
}

void Cpu6510::setNmiLine(bool asserted, std::uint64_t cycle) {
    if (asserted && !lines_.nmi) {
        lines_.nmiPending = true;
        lines_.nmiEdge = cycle;
    }
    lines_.nmi = asserted;
}

RESONOTE_INTERPRETER_ALIGNMENT MachineResult Cpu6510::runMachine(std::uint64_t deadline,
                                                                 std::uint32_t instructionLimit) {
    // Machine-mode stores bypass the routine-call paths.
    memory_.noteRamChanged();
    lines_.deadline = deadline;
    Core<true> core{
        memory_, memory_.bus(), pc_ & 0xFFFF, static_cast<std::uint16_t>(0x0100 | (sp_ & 0xFF)), a_, x_, y_, 1, 0,
        0,       cycles_,       &lines_};
    core.unpackStatus(static_cast<std::uint8_t>(p_ & ~kBreak));

    MachineResult result;
    const std::uint32_t limit = instructionLimit == 0 ? 1 : instructionLimit;
    std::uint32_t remaining = limit;
    [[maybe_unused]] unsigned nextOpcode = 0;
    const CpuInterruptLines& lines = lines_;

    // After an instruction: the bound, then the deadline and the interrupt
    // lines (both rarely true), then the next opcode.
#define RESONOTE_NEXT_OPCODE core.fetch()
#define RESONOTE_AFTER_INSTRUCTION(code)                                       \
    if (core.step<0x##code>()) [[unlikely]]                                    \
        goto stopAfterRti;                                                     \
    if (--remaining == 0) [[unlikely]] {                                       \
        result.end = MachineEnd::InstructionLimit;                             \
        goto finished;                                                         \
    }                                                                          \
    if (core.cycles >= lines.deadline || core.interruptWaiting()) [[unlikely]] \
        goto boundary;

    RESONOTE_DISPATCH_TABLE
boundary:
    // Interrupts are taken between instructions, NMI first; the entry sets
    // I, so an IRQ waits behind an NMI's entry until the handler clears it.
    for (;;) {
        if (core.cycles >= lines.deadline) {
            result.end = MachineEnd::Deadline;
            goto finished;
        }
        if (core.nmiDue()) {
            lines_.nmiPending = false;
            core.cycles += 7;
            core.enterInterrupt(0xFFFA, 0);
            ++result.nmiEntries;
        } else if (core.irqDue()) {
            core.cycles += 7;
            core.enterInterrupt(0xFFFE, 0);
            ++result.irqEntries;
        } else {
            break;
        }
    }
    RESONOTE_DISPATCH(RESONOTE_NEXT_OPCODE);
    RESONOTE_INTERPRETER
#undef RESONOTE_AFTER_INSTRUCTION
#undef RESONOTE_NEXT_OPCODE

stopAfterRti:
    --remaining;
    result.end = MachineEnd::ReturnFromInterrupt;

finished:
    result.instructions = limit - remaining;
    a_ = core.a;
    x_ = core.x;
    y_ = core.y;
    p_ = core.packStatus();
    sp_ = core.sp;
    pc_ = core.pc & 0xFFFF;
    cycles_ = core.cycles;
    return result;
}

std::uint8_t packRoutineStatus(const RoutineState& state) { return packedStatus(state.nz, state.c, state.vdib); }

std::optional<RoutineEnd> stepRoutine(C64Memory& memory, RoutineState& state, RoutineWriteLog& log) {
    C64Memory::Bus& bus = memory.bus();
    // The interpreter refreshes the wrap bytes whenever pc reaches $FFFE;
    // nothing runs between that and this instruction's fetch.
    if (state.pc >= 0xFFFE) bus.mirrorWrapBytes();
    log.count = 0;
    Core<false, true> core{memory,
                           bus,
                           state.pc,
                           static_cast<std::uint16_t>(state.sp),
                           static_cast<std::uint8_t>(state.a),
                           static_cast<std::uint8_t>(state.x),
                           static_cast<std::uint8_t>(state.y),
                           static_cast<std::uint16_t>(state.nz),
                           static_cast<std::uint8_t>(state.c),
                           static_cast<std::uint8_t>(state.vdib),
                           0,
                           nullptr,
                           &log};
    bool leftPageOne = false;
    switch (core.ram()[core.pc++]) {
#define RESONOTE_STEP_CASE(code) \
    case 0x##code: leftPageOne = core.step<0x##code>(); break;
        RESONOTE_OPCODE_GRID(RESONOTE_STEP_CASE)
#undef RESONOTE_STEP_CASE
    }
    state.pc = core.pc;
    state.sp = core.sp;
    state.a = core.a;
    state.x = core.x;
    state.y = core.y;
    state.nz = core.nz;
    state.c = core.c;
    state.vdib = core.vdib;
    --state.remaining;
    if (leftPageOne) return core.sp < 0x0100 ? RoutineEnd::StackOverflow : RoutineEnd::Returned;
    if (core.pc > 0xFFFF) return RoutineEnd::EndOfMemory;
    if (state.remaining == 0) return RoutineEnd::InstructionLimit;
    return std::nullopt;
}

#undef RESONOTE_INTERPRETER
#undef RESONOTE_HANDLER
#undef RESONOTE_CASE
#undef RESONOTE_DISPATCH
#undef RESONOTE_DISPATCH_TABLE
#undef RESONOTE_LABEL_ADDRESS
#undef RESONOTE_OPCODE_GRID

}  // namespace resonote
