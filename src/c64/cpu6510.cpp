// Cpu6510: the opcode map, the addressing modes and the operations.
//
// The opcode map below is the whole instruction set: one {operation, mode}
// entry per opcode, laid out as the chip's 16 x 16 matrix. runRoutine()
// dispatches on it through one switch (a jump table of 256 entries), and
// every entry expands into execute<Operation, Mode>(), so each opcode is
// compiled as its own straight-line code with the registers held in locals.
//
// Memory paths follow the C64 player model: instruction bytes, zero-page
// operands, the (zp,X)/(zp),Y pointers and the stack use the RAM image
// directly; every other data access goes through C64Memory::readByte and
// writeByte, which decode the banking. Read-modify-write exists once
// (modify()), doing exactly one read and one write of the final value.
//
// The status register is kept unpacked while running: N and Z as the values
// they come from (N = bit 7 of n, Z = (z == 0)), C and V as 0/1, and the
// remaining I, D, B bits as they are; PHP, BRK and the end of the call pack
// it again.
#include "c64/cpu6510.h"

#include <array>

#include "c64/c64_memory.h"

#if defined(__GNUC__)
#define RESONOTE_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define RESONOTE_ALWAYS_INLINE inline
#endif

namespace {

enum class Mode : std::uint8_t {
    Imp,  // implied, no operand
    Acc,  // accumulator
    Imm,  // #imm
    Zp,   // zp
    Zpx,  // zp,X (wraps in page 0)
    Zpy,  // zp,Y (wraps in page 0)
    Izx,  // (zp,X)
    Izy,  // (zp),Y
    Abs,  // abs
    Abx,  // abs,X
    Aby,  // abs,Y
    Ind,  // (abs), JMP only
    Rel,  // branch offset
};

enum class Op : std::uint8_t {
    // Documented
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI, CLV, CMP, CPX, CPY,
    DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP, ROL,
    ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
    // Undocumented
    JAM,  // halting code: a one-byte no-operation here
    SLO, RLA, SRE, RRA, SAX, LAX, DCP, ISC, ANC, ALR, ARR, ANE, LXA, SBX, SHA, SHX, SHY, TAS, LAS,
};

struct Instruction {
    Op op;
    Mode mode;
};

// Shorthand for the opcode map only.
namespace opmap {
using enum Op;
constexpr Mode imp = Mode::Imp, acc = Mode::Acc, imm = Mode::Imm, zp = Mode::Zp, zpx = Mode::Zpx,
               zpy = Mode::Zpy, izx = Mode::Izx, izy = Mode::Izy, abs = Mode::Abs, abx = Mode::Abx,
               aby = Mode::Aby, ind = Mode::Ind, rel = Mode::Rel;

// NOP with an operand mode skips that many operand bytes without touching
// memory. SLO..ISC are a shift/rotate/INC/DEC of memory followed by the
// ALU operation of the same column (ORA, AND, EOR, ADC, CMP, SBC).
constexpr std::array<Instruction, 256> kOpcodeMap{{
    //   x0        x1        x2        x3        x4        x5        x6        x7        x8        x9        xA        xB        xC        xD        xE        xF
    /* 0x */ {BRK, imp}, {ORA, izx}, {JAM, imp}, {SLO, izx}, {NOP, zp},  {ORA, zp},  {ASL, zp},  {SLO, zp},  {PHP, imp}, {ORA, imm}, {ASL, acc}, {ANC, imm}, {NOP, abs}, {ORA, abs}, {ASL, abs}, {SLO, abs},
    /* 1x */ {BPL, rel}, {ORA, izy}, {JAM, imp}, {SLO, izy}, {NOP, zpx}, {ORA, zpx}, {ASL, zpx}, {SLO, zpx}, {CLC, imp}, {ORA, aby}, {NOP, imp}, {SLO, aby}, {NOP, abx}, {ORA, abx}, {ASL, abx}, {SLO, abx},
    /* 2x */ {JSR, abs}, {AND, izx}, {JAM, imp}, {RLA, izx}, {BIT, zp},  {AND, zp},  {ROL, zp},  {RLA, zp},  {PLP, imp}, {AND, imm}, {ROL, acc}, {ANC, imm}, {BIT, abs}, {AND, abs}, {ROL, abs}, {RLA, abs},
    /* 3x */ {BMI, rel}, {AND, izy}, {JAM, imp}, {RLA, izy}, {NOP, zpx}, {AND, zpx}, {ROL, zpx}, {RLA, zpx}, {SEC, imp}, {AND, aby}, {NOP, imp}, {RLA, aby}, {NOP, abx}, {AND, abx}, {ROL, abx}, {RLA, abx},
    /* 4x */ {RTI, imp}, {EOR, izx}, {JAM, imp}, {SRE, izx}, {NOP, zp},  {EOR, zp},  {LSR, zp},  {SRE, zp},  {PHA, imp}, {EOR, imm}, {LSR, acc}, {ALR, imm}, {JMP, abs}, {EOR, abs}, {LSR, abs}, {SRE, abs},
    /* 5x */ {BVC, rel}, {EOR, izy}, {JAM, imp}, {SRE, izy}, {NOP, zpx}, {EOR, zpx}, {LSR, zpx}, {SRE, zpx}, {CLI, imp}, {EOR, aby}, {NOP, imp}, {SRE, aby}, {NOP, abx}, {EOR, abx}, {LSR, abx}, {SRE, abx},
    /* 6x */ {RTS, imp}, {ADC, izx}, {JAM, imp}, {RRA, izx}, {NOP, zp},  {ADC, zp},  {ROR, zp},  {RRA, zp},  {PLA, imp}, {ADC, imm}, {ROR, acc}, {ARR, imm}, {JMP, ind}, {ADC, abs}, {ROR, abs}, {RRA, abs},
    /* 7x */ {BVS, rel}, {ADC, izy}, {JAM, imp}, {RRA, izy}, {NOP, zpx}, {ADC, zpx}, {ROR, zpx}, {RRA, zpx}, {SEI, imp}, {ADC, aby}, {NOP, imp}, {RRA, aby}, {NOP, abx}, {ADC, abx}, {ROR, abx}, {RRA, abx},
    /* 8x */ {NOP, imm}, {STA, izx}, {NOP, imm}, {SAX, izx}, {STY, zp},  {STA, zp},  {STX, zp},  {SAX, zp},  {DEY, imp}, {NOP, imm}, {TXA, imp}, {ANE, imm}, {STY, abs}, {STA, abs}, {STX, abs}, {SAX, abs},
    /* 9x */ {BCC, rel}, {STA, izy}, {JAM, imp}, {SHA, izy}, {STY, zpx}, {STA, zpx}, {STX, zpy}, {SAX, zpy}, {TYA, imp}, {STA, aby}, {TXS, imp}, {TAS, aby}, {SHY, abx}, {STA, abx}, {SHX, aby}, {SHA, aby},
    /* Ax */ {LDY, imm}, {LDA, izx}, {LDX, imm}, {LAX, izx}, {LDY, zp},  {LDA, zp},  {LDX, zp},  {LAX, zp},  {TAY, imp}, {LDA, imm}, {TAX, imp}, {LXA, imm}, {LDY, abs}, {LDA, abs}, {LDX, abs}, {LAX, abs},
    /* Bx */ {BCS, rel}, {LDA, izy}, {JAM, imp}, {LAX, izy}, {LDY, zpx}, {LDA, zpx}, {LDX, zpy}, {LAX, zpy}, {CLV, imp}, {LDA, aby}, {TSX, imp}, {LAS, aby}, {LDY, abx}, {LDA, abx}, {LDX, aby}, {LAX, aby},
    /* Cx */ {CPY, imm}, {CMP, izx}, {NOP, imm}, {DCP, izx}, {CPY, zp},  {CMP, zp},  {DEC, zp},  {DCP, zp},  {INY, imp}, {CMP, imm}, {DEX, imp}, {SBX, imm}, {CPY, abs}, {CMP, abs}, {DEC, abs}, {DCP, abs},
    /* Dx */ {BNE, rel}, {CMP, izy}, {JAM, imp}, {DCP, izy}, {NOP, zpx}, {CMP, zpx}, {DEC, zpx}, {DCP, zpx}, {CLD, imp}, {CMP, aby}, {NOP, imp}, {DCP, aby}, {NOP, abx}, {CMP, abx}, {DEC, abx}, {DCP, abx},
    /* Ex */ {CPX, imm}, {SBC, izx}, {NOP, imm}, {ISC, izx}, {CPX, zp},  {SBC, zp},  {INC, zp},  {ISC, zp},  {INX, imp}, {SBC, imm}, {NOP, imp}, {SBC, imm}, {CPX, abs}, {SBC, abs}, {INC, abs}, {ISC, abs},
    /* Fx */ {BEQ, rel}, {SBC, izy}, {JAM, imp}, {ISC, izy}, {NOP, zpx}, {SBC, zpx}, {INC, zpx}, {ISC, zpx}, {SED, imp}, {SBC, aby}, {NOP, imp}, {ISC, aby}, {NOP, abx}, {SBC, abx}, {INC, abx}, {ISC, abx},
}};
}  // namespace opmap

using opmap::kOpcodeMap;

constexpr bool isZeroPageMode(Mode m) { return m == Mode::Zp || m == Mode::Zpx || m == Mode::Zpy; }

constexpr int operandLength(Mode m)
{
    switch (m) {
    case Mode::Imp: case Mode::Acc: return 0;
    case Mode::Abs: case Mode::Abx: case Mode::Aby: case Mode::Ind: return 2;
    default: return 1;
    }
}

constexpr bool inPageOne(std::uint16_t sp) { return sp >= 0x0100 && sp <= 0x01FF; }

// The processor while one routine runs. It lives in runRoutine's frame and
// never has its address taken outside these inlined members, so the
// compiler keeps the registers in machine registers.
struct Core {
    std::uint8_t* const ram;
    C64Memory& memory;

    std::uint32_t pc;  // may reach $10000, which ends the routine
    std::uint16_t sp;
    std::uint8_t a, x, y;
    std::uint8_t n;       // N = bit 7
    std::uint8_t z;       // Z = (z == 0)
    std::uint8_t c;       // 0 or 1
    std::uint8_t v;       // 0 or 1
    std::uint8_t idb;     // the I, D and B bits as in P
    bool stackInRange;

    // --- status register ----------------------------------------------------

    RESONOTE_ALWAYS_INLINE void setNZ(std::uint8_t value) { n = z = value; }
    RESONOTE_ALWAYS_INLINE bool decimal() const { return (idb & Cpu6510::kDecimal) != 0; }

    RESONOTE_ALWAYS_INLINE std::uint8_t packStatus() const
    {
        return static_cast<std::uint8_t>((n & 0x80) | (v << 6) | Cpu6510::kUnused | (idb & 0x1C) | (z == 0 ? 2 : 0) | c);
    }
    RESONOTE_ALWAYS_INLINE void unpackStatus(std::uint8_t p)
    {
        n = p;
        z = (p & Cpu6510::kZero) ? 0 : 1;
        c = p & 1;
        v = (p >> 6) & 1;
        idb = p & 0x1C;
    }

    // --- instruction stream (always RAM; wraps past $FFFF) --------------------

    RESONOTE_ALWAYS_INLINE std::uint8_t fetch() { return ram[pc++ & 0xFFFF]; }
    RESONOTE_ALWAYS_INLINE std::uint16_t fetchWord()
    {
        const std::uint8_t lo = fetch();
        return static_cast<std::uint16_t>(lo | (fetch() << 8));
    }

    // --- stack (always RAM; SP is a full address, not confined to page 1) -----

    RESONOTE_ALWAYS_INLINE void push(std::uint8_t value) { ram[sp--] = value; }
    RESONOTE_ALWAYS_INLINE std::uint8_t pull() { return ram[++sp]; }

    // The return of RTS, RTI and BRK, and of a call or jump into ROM.
    RESONOTE_ALWAYS_INLINE void returnFromSubroutine()
    {
        const std::uint8_t lo = ram[static_cast<std::uint16_t>(sp + 1)];
        const std::uint8_t hi = ram[static_cast<std::uint16_t>(sp + 2)];
        pc = static_cast<std::uint32_t>(lo | (hi << 8)) + 1;
        sp = static_cast<std::uint16_t>(sp + 2);
        stackInRange = inPageOne(sp);
    }

    // --- addressing -----------------------------------------------------------

    // Effective address of a memory operand; consumes the operand bytes.
    template <Mode M>
    RESONOTE_ALWAYS_INLINE std::uint16_t effectiveAddress()
    {
        if constexpr (M == Mode::Zp) {
            return fetch();
        } else if constexpr (M == Mode::Zpx) {
            return static_cast<std::uint8_t>(fetch() + x);
        } else if constexpr (M == Mode::Zpy) {
            return static_cast<std::uint8_t>(fetch() + y);
        } else if constexpr (M == Mode::Izx) {
            const std::uint8_t pointer = static_cast<std::uint8_t>(fetch() + x);
            return static_cast<std::uint16_t>(ram[pointer] | (ram[static_cast<std::uint8_t>(pointer + 1)] << 8));
        } else if constexpr (M == Mode::Izy) {
            const std::uint8_t pointer = fetch();
            const std::uint16_t base =
                static_cast<std::uint16_t>(ram[pointer] | (ram[static_cast<std::uint8_t>(pointer + 1)] << 8));
            return static_cast<std::uint16_t>(base + y);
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

    template <Mode M>
    RESONOTE_ALWAYS_INLINE std::uint8_t load()
    {
        if constexpr (M == Mode::Imm)
            return fetch();
        else if constexpr (isZeroPageMode(M))
            return ram[effectiveAddress<M>()];
        else
            return memory.readByte(effectiveAddress<M>());
    }

    // A zero-page store to address 1 is a write to the processor port.
    RESONOTE_ALWAYS_INLINE void writeZeroPage(std::uint16_t address, std::uint8_t value)
    {
        ram[address] = value;
        if (address == 1) [[unlikely]]
            memory.updateBanking();
    }

    template <Mode M>
    RESONOTE_ALWAYS_INLINE void store(std::uint8_t value)
    {
        const std::uint16_t address = effectiveAddress<M>();
        if constexpr (isZeroPageMode(M))
            writeZeroPage(address, value);
        else
            memory.writeByte(address, value);
    }

    // Read-modify-write: one read, one write of the final value. Returns the
    // result for the combined undocumented operations.
    template <Mode M, typename F>
    RESONOTE_ALWAYS_INLINE std::uint8_t modify(F operation)
    {
        if constexpr (M == Mode::Acc) {
            a = operation(a);
            return a;
        } else if constexpr (isZeroPageMode(M)) {
            const std::uint16_t address = effectiveAddress<M>();
            const std::uint8_t result = operation(ram[address]);
            writeZeroPage(address, result);
            return result;
        } else {
            const std::uint16_t address = effectiveAddress<M>();
            const std::uint8_t result = operation(memory.readByte(address));
            memory.writeByte(address, result);
            return result;
        }
    }

    // --- ALU ------------------------------------------------------------------

    RESONOTE_ALWAYS_INLINE std::uint8_t shiftLeft(std::uint8_t m)
    {
        c = m >> 7;
        const auto r = static_cast<std::uint8_t>(m << 1);
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t shiftRight(std::uint8_t m)
    {
        c = m & 1;
        const auto r = static_cast<std::uint8_t>(m >> 1);
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t rotateLeft(std::uint8_t m)
    {
        const auto r = static_cast<std::uint8_t>((m << 1) | c);
        c = m >> 7;
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t rotateRight(std::uint8_t m)
    {
        const auto r = static_cast<std::uint8_t>((m >> 1) | (c << 7));
        c = m & 1;
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t increment(std::uint8_t m)
    {
        const auto r = static_cast<std::uint8_t>(m + 1);
        setNZ(r);
        return r;
    }
    RESONOTE_ALWAYS_INLINE std::uint8_t decrement(std::uint8_t m)
    {
        const auto r = static_cast<std::uint8_t>(m - 1);
        setNZ(r);
        return r;
    }

    RESONOTE_ALWAYS_INLINE void compare(std::uint8_t reg, std::uint8_t m)
    {
        c = reg >= m;
        setNZ(static_cast<std::uint8_t>(reg - m));
    }

    RESONOTE_ALWAYS_INLINE void addWithCarry(std::uint8_t m)
    {
        if (!decimal()) [[likely]] {
            const unsigned t = a + m + c;
            v = ((~(a ^ m) & (a ^ t)) >> 7) & 1;
            c = t > 0xFF;
            a = static_cast<std::uint8_t>(t);
            setNZ(a);
            return;
        }
        // Decimal mode as this processor defines it: Z from the plain sum,
        // then the nibble and byte corrections of the NMOS chip.
        unsigned t = a + m + c;
        z = t == 0 ? 0 : 1;
        if ((a & 0x0F) + (m & 0x0F) + c > 9)
            t += 6;
        n = static_cast<std::uint8_t>(t);
        v = (((a ^ m ^ t) >> 7) & 1) ^ c;
        c = t > 0x99;
        if (c)
            t += 0x60;
        a = static_cast<std::uint8_t>(t);
    }

    RESONOTE_ALWAYS_INLINE void subtractWithCarry(std::uint8_t m) { addWithCarry(static_cast<std::uint8_t>(~m)); }

    // --- control flow ---------------------------------------------------------

    RESONOTE_ALWAYS_INLINE void branch(bool taken)
    {
        if (taken) {
            const auto offset = static_cast<std::int8_t>(ram[pc & 0xFFFF]);
            pc = (static_cast<std::uint32_t>(static_cast<std::int32_t>(pc) + offset) & 0xFFFF) + 1;
        } else {
            ++pc;
        }
    }

    // A jump or call into a mapped ROM area has no code to run: it returns.
    RESONOTE_ALWAYS_INLINE void jumpTo(std::uint16_t target)
    {
        pc = target;
        if (memory.romMapped(target)) [[unlikely]]
            returnFromSubroutine();
    }

    // The (L + 2) operand of SHA abs,Y, SHX, SHY and TAS: L is the operand's
    // low byte, read before the high byte; returns the indexed address.
    template <Mode M>
    RESONOTE_ALWAYS_INLINE std::uint16_t unstableStoreAddress(std::uint8_t& lowPlusTwo)
    {
        const std::uint8_t lo = fetch();
        const std::uint8_t hi = fetch();
        lowPlusTwo = static_cast<std::uint8_t>(lo + 2);
        const std::uint16_t base = static_cast<std::uint16_t>(lo | (hi << 8));
        return static_cast<std::uint16_t>(base + (M == Mode::Abx ? x : y));
    }

    // --- one instruction --------------------------------------------------------

    template <Op O, Mode M>
    RESONOTE_ALWAYS_INLINE void execute()
    {
        using enum Op;
        // Loads, stores and register operations
        if constexpr (O == LDA) { a = load<M>(); setNZ(a); }
        else if constexpr (O == LDX) { x = load<M>(); setNZ(x); }
        else if constexpr (O == LDY) { y = load<M>(); setNZ(y); }
        else if constexpr (O == STA) { store<M>(a); }
        else if constexpr (O == STX) { store<M>(x); }
        else if constexpr (O == STY) { store<M>(y); }
        else if constexpr (O == TAX) { x = a; setNZ(x); }
        else if constexpr (O == TAY) { y = a; setNZ(y); }
        else if constexpr (O == TXA) { a = x; setNZ(a); }
        else if constexpr (O == TYA) { a = y; setNZ(a); }
        else if constexpr (O == TSX) { x = static_cast<std::uint8_t>(sp); setNZ(x); }
        else if constexpr (O == TXS) { sp = static_cast<std::uint16_t>(0x0100 + x); stackInRange = true; }
        else if constexpr (O == INX) { x = increment(x); }
        else if constexpr (O == INY) { y = increment(y); }
        else if constexpr (O == DEX) { x = decrement(x); }
        else if constexpr (O == DEY) { y = decrement(y); }
        // ALU
        else if constexpr (O == ORA) { a |= load<M>(); setNZ(a); }
        else if constexpr (O == AND) { a &= load<M>(); setNZ(a); }
        else if constexpr (O == EOR) { a ^= load<M>(); setNZ(a); }
        else if constexpr (O == ADC) { addWithCarry(load<M>()); }
        else if constexpr (O == SBC) { subtractWithCarry(load<M>()); }
        else if constexpr (O == CMP) { compare(a, load<M>()); }
        else if constexpr (O == CPX) { compare(x, load<M>()); }
        else if constexpr (O == CPY) { compare(y, load<M>()); }
        else if constexpr (O == BIT) {
            const std::uint8_t m = load<M>();
            n = m;
            v = (m >> 6) & 1;
            z = a & m;
        }
        // Read-modify-write
        else if constexpr (O == ASL) { modify<M>([this](std::uint8_t m) { return shiftLeft(m); }); }
        else if constexpr (O == LSR) { modify<M>([this](std::uint8_t m) { return shiftRight(m); }); }
        else if constexpr (O == ROL) { modify<M>([this](std::uint8_t m) { return rotateLeft(m); }); }
        else if constexpr (O == ROR) { modify<M>([this](std::uint8_t m) { return rotateRight(m); }); }
        else if constexpr (O == INC) { modify<M>([this](std::uint8_t m) { return increment(m); }); }
        else if constexpr (O == DEC) { modify<M>([this](std::uint8_t m) { return decrement(m); }); }
        // Flags
        else if constexpr (O == CLC) { c = 0; }
        else if constexpr (O == SEC) { c = 1; }
        else if constexpr (O == CLV) { v = 0; }
        else if constexpr (O == CLI) { idb &= static_cast<std::uint8_t>(~Cpu6510::kInterrupt); }
        else if constexpr (O == SEI) { idb |= Cpu6510::kInterrupt; }
        else if constexpr (O == CLD) { idb &= static_cast<std::uint8_t>(~Cpu6510::kDecimal); }
        else if constexpr (O == SED) { idb |= Cpu6510::kDecimal; }
        // Stack: no range check, a wandering SP simply uses other RAM.
        else if constexpr (O == PHA) { push(a); }
        else if constexpr (O == PHP) { push(packStatus()); }
        else if constexpr (O == PLA) { a = pull(); setNZ(a); }
        else if constexpr (O == PLP) { unpackStatus(static_cast<std::uint8_t>(pull() | Cpu6510::kUnused)); }
        // Branches
        else if constexpr (O == BPL) { branch((n & 0x80) == 0); }
        else if constexpr (O == BMI) { branch((n & 0x80) != 0); }
        else if constexpr (O == BVC) { branch(v == 0); }
        else if constexpr (O == BVS) { branch(v != 0); }
        else if constexpr (O == BCC) { branch(c == 0); }
        else if constexpr (O == BCS) { branch(c != 0); }
        else if constexpr (O == BNE) { branch(z != 0); }
        else if constexpr (O == BEQ) { branch(z == 0); }
        // Calls, jumps and returns
        else if constexpr (O == JSR) {
            const std::uint16_t target = fetchWord();
            // The pushed address is that of the JSR's last byte.
            const auto last = static_cast<std::uint16_t>(pc - 1);
            push(static_cast<std::uint8_t>(last >> 8));
            push(static_cast<std::uint8_t>(last));
            stackInRange = inPageOne(sp);
            jumpTo(target);
        }
        else if constexpr (O == JMP && M == Mode::Abs) { jumpTo(fetchWord()); }
        else if constexpr (O == JMP && M == Mode::Ind) {
            // The NMOS chip does not carry into the vector's high byte.
            const std::uint16_t vector = fetchWord();
            const std::uint8_t lo = memory.readByte(vector);
            const std::uint8_t hi = memory.readByte(static_cast<std::uint16_t>((vector & 0xFF00) | ((vector + 1) & 0xFF)));
            jumpTo(static_cast<std::uint16_t>(lo | (hi << 8)));
        }
        else if constexpr (O == RTS || O == RTI) { returnFromSubroutine(); }
        else if constexpr (O == BRK) {
            idb |= Cpu6510::kBreak | Cpu6510::kInterrupt;
            returnFromSubroutine();
        }
        // No-operations: NOP with an operand mode only skips its bytes.
        else if constexpr (O == NOP || O == JAM) { pc += operandLength(M); }
        // Undocumented combinations
        else if constexpr (O == SLO) { a |= modify<M>([this](std::uint8_t m) { return shiftLeft(m); }); setNZ(a); }
        else if constexpr (O == RLA) { a &= modify<M>([this](std::uint8_t m) { return rotateLeft(m); }); setNZ(a); }
        else if constexpr (O == SRE) { a ^= modify<M>([this](std::uint8_t m) { return shiftRight(m); }); setNZ(a); }
        else if constexpr (O == RRA) { addWithCarry(modify<M>([this](std::uint8_t m) { return rotateRight(m); })); }
        else if constexpr (O == DCP) { compare(a, modify<M>([](std::uint8_t m) { return static_cast<std::uint8_t>(m - 1); })); }
        else if constexpr (O == ISC) { subtractWithCarry(modify<M>([](std::uint8_t m) { return static_cast<std::uint8_t>(m + 1); })); }
        else if constexpr (O == SAX) { store<M>(static_cast<std::uint8_t>(a & x)); }
        else if constexpr (O == LAX) { a = x = load<M>(); setNZ(a); }
        else if constexpr (O == ANC) { a &= fetch(); setNZ(a); c = a >> 7; }
        else if constexpr (O == ALR) { a = shiftRight(static_cast<std::uint8_t>(a & fetch())); }
        else if constexpr (O == ARR) {
            const std::uint8_t operand = fetch();
            if (!decimal()) {
                a = rotateRight(static_cast<std::uint8_t>(a & operand));
                v = ((a >> 6) ^ (a >> 5)) & 1;
                c = a & 1;
            }
        }
        else if constexpr (O == ANE) { a = static_cast<std::uint8_t>(x & fetch()); setNZ(a); }
        else if constexpr (O == LXA) { a = x = static_cast<std::uint8_t>((a | 0xEE) & fetch()); setNZ(a); }
        else if constexpr (O == SBX) {
            const std::uint8_t operand = fetch();
            const auto ax = static_cast<std::uint8_t>(a & x);
            c = ax < operand;
            x = static_cast<std::uint8_t>(ax - operand);
            setNZ(x);
        }
        else if constexpr (O == SHA && M == Mode::Izy) {
            const std::uint8_t pointer = ram[pc & 0xFFFF];
            // The high byte comes through the bus at pointer + 1, without
            // the page-0 wrap of the address computation.
            const std::uint8_t high = memory.readByte(static_cast<std::uint16_t>(pointer + 1));
            const std::uint16_t address = effectiveAddress<Mode::Izy>();
            memory.writeByte(address, static_cast<std::uint8_t>(a & x & (high + 1)));
        }
        else if constexpr (O == SHA) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            memory.writeByte(address, static_cast<std::uint8_t>(a & x & lowPlusTwo));
        }
        else if constexpr (O == SHX) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            memory.writeByte(address, static_cast<std::uint8_t>(x & lowPlusTwo));
        }
        else if constexpr (O == SHY) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            memory.writeByte(address, static_cast<std::uint8_t>(y & lowPlusTwo));
        }
        else if constexpr (O == TAS) {
            std::uint8_t lowPlusTwo;
            const std::uint16_t address = unstableStoreAddress<M>(lowPlusTwo);
            sp = static_cast<std::uint16_t>(0x0100 + (a & x));
            stackInRange = true;
            memory.writeByte(address, static_cast<std::uint8_t>(a & x & lowPlusTwo));
        }
        else if constexpr (O == LAS) {
            const std::uint8_t lo = fetch();
            ++pc;  // the high byte is skipped, nothing is read
            x = static_cast<std::uint8_t>(static_cast<std::uint8_t>(y + lo) & static_cast<std::uint8_t>(sp));
            sp = static_cast<std::uint16_t>(0x0100 + x);
            a = x;
            setNZ(a);
            stackInRange = true;
        }
        else {
            static_assert(O == LDA && M == Mode::Imp, "opcode map entry without an implementation");
        }
    }

    template <unsigned Opcode>
    RESONOTE_ALWAYS_INLINE void step()
    {
        execute<kOpcodeMap[Opcode].op, kOpcodeMap[Opcode].mode>();
    }
};

}  // namespace

RoutineResult Cpu6510::runRoutine(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x,
                                  std::uint8_t y)
{
    std::uint8_t* const ram = memory_.ram();
    ram[1] = port;
    memory_.updateBanking();
    memory_.writeFlags().clearGateFlags();

    Core core{ram, memory_, address, 0x01FF, a, x, y, 0, 1, 0, 0, 0, true};

    RoutineResult result;
    std::uint32_t remaining = instructionLimit_;
    for (;;) {
        if (remaining == 0) [[unlikely]] {
            result.end = RoutineEnd::InstructionLimit;
            break;
        }
        --remaining;
        // pc is at most $FFFF here: the checks below end the routine first.
        const std::uint8_t opcode = ram[core.pc++];
        switch (opcode) {
#define RESONOTE_STEP(code) \
    case code: core.step<code>(); break;
#define RESONOTE_ROW(row)                                                                                    \
    RESONOTE_STEP(row + 0x0) RESONOTE_STEP(row + 0x1) RESONOTE_STEP(row + 0x2) RESONOTE_STEP(row + 0x3)     \
    RESONOTE_STEP(row + 0x4) RESONOTE_STEP(row + 0x5) RESONOTE_STEP(row + 0x6) RESONOTE_STEP(row + 0x7)     \
    RESONOTE_STEP(row + 0x8) RESONOTE_STEP(row + 0x9) RESONOTE_STEP(row + 0xA) RESONOTE_STEP(row + 0xB)     \
    RESONOTE_STEP(row + 0xC) RESONOTE_STEP(row + 0xD) RESONOTE_STEP(row + 0xE) RESONOTE_STEP(row + 0xF)
            RESONOTE_ROW(0x00) RESONOTE_ROW(0x10) RESONOTE_ROW(0x20) RESONOTE_ROW(0x30)
            RESONOTE_ROW(0x40) RESONOTE_ROW(0x50) RESONOTE_ROW(0x60) RESONOTE_ROW(0x70)
            RESONOTE_ROW(0x80) RESONOTE_ROW(0x90) RESONOTE_ROW(0xA0) RESONOTE_ROW(0xB0)
            RESONOTE_ROW(0xC0) RESONOTE_ROW(0xD0) RESONOTE_ROW(0xE0) RESONOTE_ROW(0xF0)
#undef RESONOTE_ROW
#undef RESONOTE_STEP
        }
        if (core.pc > 0xFFFF) [[unlikely]] {
            result.end = RoutineEnd::EndOfMemory;
            break;
        }
        if (!core.stackInRange) [[unlikely]] {
            result.end = core.sp < 0x0100 ? RoutineEnd::StackOverflow : RoutineEnd::Returned;
            break;
        }
    }
    result.instructions = instructionLimit_ - remaining;

    a_ = core.a;
    x_ = core.x;
    y_ = core.y;
    p_ = core.packStatus();
    sp_ = core.sp;
    pc_ = core.pc;
    stackInRange_ = core.stackInRange;
    return result;
}
