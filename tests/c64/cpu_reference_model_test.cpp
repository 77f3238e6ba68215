// Cpu6510 and C64Memory against a plain reference model, on random code.
//
// The model below is a second, deliberately simple implementation of the
// processor and the memory map: the opcode is decoded from its bit fields
// (aaabbbcc) instead of the opcode table, the status register is one byte,
// and every memory access is an if-chain over the address ranges. Random RAM
// run from random addresses with random ports reaches every opcode, every
// banking state, the SID and timer registers and every way a routine ends;
// after each call the two must agree on every register, both images, the
// banking, the SID write state and the pseudo-random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "c64/c64_memory.h"
#include "c64/cpu6510.h"
#include "cpu_decimal_reference.h"

using namespace resonote;

namespace {

// A reference memory and processor are run side by side with C64Memory and Cpu6510 on the same
// random bytes. ReferenceCpu::run prepares the registers and the port, then fetches and executes
// one opcode after another: execute picks a group by the low two bits, the group builds an operand
// address, and load and store reach the data through ReferenceMemory. The memory map depends on
// RAM byte 1, so a change to the port must be followed by bank(). The test copies the complete
// start state into the model before either side runs, as each run alters its own copy.
struct ReferenceMemory {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x10000);
    std::vector<std::uint8_t> io = std::vector<std::uint8_t>(0x10000);
    bool basic = false, ioArea = false, kernal = false;
    std::uint8_t lastSidWrite = 0;
    std::uint32_t randomState = 0;
    std::array<std::uint8_t, 29> setWritten{}, clearWritten{};

    // With $37 all three areas are mapped in, with $35 just I/O, with $34 none, and with $33 BASIC
    // and KERNAL without I/O. The three flags go stale when ram[1] changes without this call.
    void bank() {
        const std::uint8_t p = ram[1];
        basic = (p & 3) == 3;
        ioArea = (p & 7) > 4;
        kernal = (p & 2) != 0;
    }

    // The order of the tests matters: once the ranges below $D000 and from $E000 up are dealt
    // with, what remains is $D000-$DFFF, and the later lines rely on that.
    std::uint8_t read(std::uint16_t a) {
        if (a < 0xA000 || (a >= 0xC000 && a < 0xD000)) return ram[a];
        if (a < 0xC000) return basic ? io[a] : ram[a];
        if (a >= 0xE000) return kernal ? io[a] : ram[a];
        if (!ioArea) return ram[a];
        if (a >= 0xD400 && a <= 0xD7FF) {
            // The registers repeat every 32 bytes, so $D41B and $D51B both give 27.
            const unsigned r = a & 0x1F;
            // The three unused slots of each mirror are plain bytes at their own address, not
            // folded back to $D400.
            if (r >= 29) return io[a];
            // Registers 27 and 28 read as 0; the others give back the byte last written anywhere
            // in the SID area.
            return (r == 27 || r == 28) ? 0 : lastSidWrite;
        }
        if (a == 0xD011 || a == 0xD012 || a == 0xDC04 || a == 0xDC05) {
            // A read changes state here. From 0 the state goes to 1 and then 14, which return 0
            // and 1. One read more or less than the tested processor makes would put the two
            // generators out of step.
            randomState = randomState * 13 + 1;
            return static_cast<std::uint8_t>(randomState >> 3);
        }
        return io[a];
    }

    // Only a mapped I/O area diverts a write. Stores to addresses under BASIC or KERNAL go to the
    // RAM beneath, even though reads there see the other image.
    void write(std::uint16_t a, std::uint8_t v) {
        if (a >= 0xD000 && a <= 0xDFFF && ioArea) {
            if (a >= 0xD400 && a <= 0xD7FF) {
                // Also set for the unused slots, so a write to $D41D changes what a later read of
                // $D400 returns.
                lastSidWrite = v;
                const unsigned r = a & 0x1F;
                if (r >= 29) {
                    io[a] = v;
                } else {
                    // Mirrors are folded: $D424 gives r = 4 and is stored at $D404. Bit 0 of the
                    // value then decides whether the register is marked in setWritten or in
                    // clearWritten.
                    io[0xD400 + r] = v;
                    (v & 1 ? setWritten : clearWritten)[r] = 1;
                }
            } else {
                io[a] = v;
            }
            return;
        }
        ram[a] = v;
        // Reached just for RAM writes, which is enough because address 1 lies outside the I/O
        // area.
        if (a == 1) bank();
    }

    // Tells jumpTo which targets are not RAM. $C000-$CFFF falls through to the last line and gives
    // false, as it is below $E000.
    bool romMapped(std::uint16_t t) const {
        if (t >= 0xA000 && t <= 0xBFFF) return basic;
        if (t >= 0xD000 && t <= 0xDFFF) return ioArea;
        return t >= 0xE000 && kernal;
    }
};

struct ReferenceCpu {
    // The test compares these with RoutineEnd by their integer values, so the order of the two
    // enumerations must stay the same.
    enum class End { Returned, StackOverflow, EndOfMemory, Limit };

    ReferenceMemory& m;
    std::uint8_t a = 0, x = 0, y = 0, p = 0x20;
    // Kept as a full 16-bit address, so leaving page one is visible instead of wrapping.
    std::uint16_t sp = 0x01FF;
    // Wider than 16 bits on purpose: a value above $FFFF is how run() sees that the code ran off
    // the top of memory.
    std::uint32_t pc = 0;
    // Updated by JSR and returns, and set to true by the opcodes that load SP. Plain pushes and
    // pulls leave it alone.
    bool stackInRange = true;
    std::uint32_t count = 0;
    End end = End::Returned;
    std::array<std::uint32_t, 256> executed{};  // opcodes run, over all calls

    // An operand address and whether it is a zero-page one (RAM directly).
    struct Operand {
        std::uint16_t address;
        bool zeroPage;
    };

    // Code comes from RAM whatever the banking says. The mask lets operands wrap while pc itself
    // keeps growing: an opcode at $FFFF takes its operand from $0000 and leaves pc at $10001,
    // which ends the run.
    std::uint8_t fetch() { return m.ram[pc++ & 0xFFFF]; }
    std::uint16_t fetchWord() {
        // Two statements fix the order; inside one expression the compiler could fetch the high
        // byte first.
        const std::uint8_t lo = fetch();
        return static_cast<std::uint16_t>(lo | (fetch() << 8));
    }
    bool carry() const { return (p & 1) != 0; }
    void setFlag(std::uint8_t bit, bool on) { p = static_cast<std::uint8_t>(on ? (p | bit) : (p & ~bit)); }
    void nz(std::uint8_t v) {
        setFlag(0x80, (v & 0x80) != 0);
        setFlag(0x02, v == 0);
    }

    std::uint16_t pointer(std::uint8_t z) const {
        // The high byte wraps within the zero page: a pointer at $FF takes it from $00.
        return static_cast<std::uint16_t>(m.ram[z] | (m.ram[(z + 1) & 0xFF] << 8));
    }
    Operand zp() { return {fetch(), true}; }
    // The sum is cut to a byte, so $F0 plus $20 addresses $10.
    Operand zpIndexed(std::uint8_t index) { return {static_cast<std::uint8_t>(fetch() + index), true}; }
    // The index is added before the pointer is read and wraps in the zero page; indirectIndexed
    // adds Y afterwards, to the full 16-bit address.
    Operand indexedIndirect() { return {pointer(static_cast<std::uint8_t>(fetch() + x)), false}; }
    Operand indirectIndexed() { return {static_cast<std::uint16_t>(pointer(fetch()) + y), false}; }
    Operand absolute(std::uint8_t index = 0) { return {static_cast<std::uint16_t>(fetchWord() + index), false}; }

    // The addressing mode of column bbb in the ALU groups (cc = 01 and 11).
    Operand aluOperand(int bbb) {
        // Column 2 has no address. Callers deal with it first, since here it would fall into the
        // default and be taken for absolute,X.
        switch (bbb) {
        case 0: return indexedIndirect();
        case 1: return zp();
        case 3: return absolute();
        case 4: return indirectIndexed();
        case 5: return zpIndexed(x);
        case 6: return absolute(y);
        default: return absolute(x);
        }
    }

    std::uint8_t load(Operand o) { return o.zeroPage ? m.ram[o.address] : m.read(o.address); }
    void store(Operand o, std::uint8_t v) {
        if (!o.zeroPage) {
            m.write(o.address, v);
            return;
        }
        m.ram[o.address] = v;
        // This path goes around ReferenceMemory::write, so the port check made there has to be
        // repeated.
        if (o.address == 1) m.bank();
    }
    template <typename F>
    std::uint8_t modify(Operand o, F f) {
        // One load and one store per call, so a generator register advances once. The result is
        // returned for the combined opcodes, which go on to use it with A.
        const std::uint8_t r = f(load(o));
        store(o, r);
        return r;
    }

    std::uint8_t asl(std::uint8_t v) {
        setFlag(1, v & 0x80);
        v = static_cast<std::uint8_t>(v << 1);
        nz(v);
        return v;
    }
    std::uint8_t lsr(std::uint8_t v) {
        setFlag(1, v & 1);
        v = static_cast<std::uint8_t>(v >> 1);
        nz(v);
        return v;
    }
    std::uint8_t rol(std::uint8_t v) {
        // The old carry goes into the result before the next line replaces it. ror has the same
        // order: $01 with carry set gives $80 and carry set again.
        const auto r = static_cast<std::uint8_t>((v << 1) | (carry() ? 1 : 0));
        setFlag(1, v & 0x80);
        nz(r);
        return r;
    }
    std::uint8_t ror(std::uint8_t v) {
        const auto r = static_cast<std::uint8_t>((v >> 1) | (carry() ? 0x80 : 0));
        setFlag(1, v & 1);
        nz(r);
        return r;
    }
    std::uint8_t inc(std::uint8_t v) {
        v = static_cast<std::uint8_t>(v + 1);
        nz(v);
        return v;
    }
    std::uint8_t dec(std::uint8_t v) {
        v = static_cast<std::uint8_t>(v - 1);
        nz(v);
        return v;
    }

    void setDecimalOutcome(const DecimalOutcome& d) {
        a = d.a;
        setFlag(0x80, d.negative);
        setFlag(0x40, d.overflow);
        setFlag(0x02, d.zero);
        setFlag(1, d.carry);
    }
    void adc(std::uint8_t v) {
        const unsigned c = carry() ? 1 : 0;
        if ((p & 0x08) != 0) {
            // The decimal outcome brings all four flags along, so the binary rules and nz() below
            // must not run after it.
            setDecimalOutcome(decimalAdcByDigits(a, v, c));
            return;
        }
        const unsigned t = a + v + c;
        // Overflow means both inputs differ in sign from the sum: $50 + $50 = $A0 sets V, with no
        // carry.
        setFlag(0x40, ((a ^ t) & (v ^ t) & 0x80) != 0);
        setFlag(1, t > 0xFF);
        a = static_cast<std::uint8_t>(t);
        nz(a);
    }
    void sbc(std::uint8_t v) {
        if ((p & 0x08) != 0) {
            setDecimalOutcome(decimalSbcByDigits(a, v, carry() ? 1 : 0));
            return;
        }
        // Subtraction adds the complement: $10 - $01 with carry set is $10 + $FE + 1 = $10F, so A
        // becomes $0F and the carry stays set for no borrow. The decimal flag is known to be clear
        // here, so adc takes its binary path.
        adc(static_cast<std::uint8_t>(v ^ 0xFF));
    }
    void cmp(std::uint8_t r, std::uint8_t v) {
        // An unsigned comparison: $10 against $20 clears the carry, and the difference $F0 sets N.
        setFlag(1, r >= v);
        nz(static_cast<std::uint8_t>(r - v));
    }

    void rts() {
        // The addresses do not wrap at $01FF. A return with an empty stack reads $0200 and $0201
        // and leaves SP at $0201, which run() takes as the end of the routine.
        const std::uint8_t lo = m.ram[static_cast<std::uint16_t>(sp + 1)];
        const std::uint8_t hi = m.ram[static_cast<std::uint16_t>(sp + 2)];
        // The stored address is that of the last byte of the JSR, hence the + 1. A stored $FFFF
        // gives $10000, the end of memory.
        pc = static_cast<std::uint32_t>(lo | (hi << 8)) + 1;
        sp = static_cast<std::uint16_t>(sp + 2);
        stackInRange = sp >= 0x0100 && sp <= 0x01FF;
    }
    void jumpTo(std::uint16_t target) {
        pc = target;
        // Code in a mapped area is not executed; the jump acts as a routine that returns
        // immediately. After a JSR that means going on behind the call, after a JMP returning to
        // the caller.
        if (m.romMapped(target)) rts();
    }
    void branch(bool taken) {
        if (!taken) {
            ++pc;
            return;
        }
        const auto offset = static_cast<std::int8_t>(m.ram[pc & 0xFFFF]);
        // pc is at the offset byte, so the base is one short and the + 1 comes last, outside the
        // mask. A branch at $FFFF takes its offset from $0000; with offset 5 it goes on at $0006.
        // A sum of $FFFF, however, becomes $10000 and ends the run.
        pc = ((pc + static_cast<std::uint32_t>(static_cast<std::int32_t>(offset))) & 0xFFFF) + 1;
    }
    // Stores of SHA abs,Y, SHX, SHY: value AND (low operand byte + 2).
    void unstableStore(std::uint8_t value, std::uint8_t index) {
        const std::uint8_t lo = fetch();
        const std::uint8_t hi = fetch();
        m.write(static_cast<std::uint16_t>((lo | (hi << 8)) + index), static_cast<std::uint8_t>(value & (lo + 2)));
    }

    void run(std::uint16_t address, std::uint8_t port, std::uint8_t ra, std::uint8_t rx, std::uint8_t ry,
             std::uint32_t limit) {
        m.ram[1] = port;
        // The port was written directly, so the map must be rebuilt before the first instruction
        // depends on it.
        m.bank();
        a = ra, x = rx, y = ry, sp = 0x01FF, p = 0x20, stackInRange = true;
        // Clears the marks of registers 4, 11 and 18, one for each voice. Marks of the other
        // registers carry over from before the call.
        for (std::size_t voice = 0; voice < 3; ++voice) m.setWritten[4 + 7 * voice] = m.clearWritten[4 + 7 * voice] = 0;
        pc = address;
        // Counting from 1 includes the current instruction, so at each of the exits count is the
        // number executed and a limit of 1 runs exactly one.
        for (count = 1;; ++count) {
            const std::uint8_t opcode = fetch();
            ++executed[opcode];
            execute(opcode);
            // The order of the three checks decides which end is reported when several apply: an
            // RTS that leaves the stack and pulls $FFFF is Returned, not EndOfMemory.
            if (!stackInRange) {
                // Too many calls push SP below $0100; a return past the top leaves it above $01FF.
                end = sp < 0x0100 ? End::StackOverflow : End::Returned;
                return;
            }
            if (pc > 0xFFFF) {
                end = End::EndOfMemory;
                return;
            }
            if (count == limit) {
                end = End::Limit;
                return;
            }
        }
    }

    void execute(std::uint8_t op) {
        // For example $B5 is 101 101 01: aaa 5 is LDA in the group cc = 1, and bbb 5 is zero
        // page,X.
        const int aaa = op >> 5, bbb = (op >> 2) & 7, cc = op & 3;
        switch (cc) {
        case 0: return executeGroup0(op, aaa, bbb);
        case 1: return executeAlu(op, aaa, bbb);
        case 2: return executeShifts(aaa, bbb);
        default: return executeCombined(op, aaa, bbb);
        }
    }

    // cc = 00: control flow, flags, stack, Y and X compares, skipping NOPs.
    void executeGroup0(std::uint8_t op, int aaa, int bbb) {
        // Irregular opcodes are picked off here, so the column rules below the switch apply to the
        // regular remainder.
        switch (op) {
        case 0x00:
            p |= 0x14;
            rts();
            return;
        case 0x20: {
            const std::uint16_t target = fetchWord();
            // After the operand pc is behind the JSR, and the byte before it is what gets pushed:
            // a call at $1000 stores $1002, to which rts() adds 1.
            const auto last = static_cast<std::uint16_t>(pc - 1);
            m.ram[sp] = static_cast<std::uint8_t>(last >> 8);
            m.ram[static_cast<std::uint16_t>(sp - 1)] = static_cast<std::uint8_t>(last);
            sp = static_cast<std::uint16_t>(sp - 2);
            stackInRange = sp >= 0x0100 && sp <= 0x01FF;
            // For a mapped target this pulls the two bytes again at once, so SP and stackInRange
            // are as rts() leaves them, not as set above.
            jumpTo(target);
            return;
        }
        // RTI pulls no status in this mode; it is the same as RTS.
        case 0x40:
        case 0x60: rts(); return;
        case 0x4C: jumpTo(fetchWord()); return;
        case 0x6C: {
            const std::uint16_t v = fetchWord();
            const std::uint8_t lo = m.read(v);
            // The high byte stays in the page of the low one: JMP ($30FF) reads $30FF and $3000.
            // Both reads go through the memory map.
            const std::uint8_t hi = m.read(static_cast<std::uint16_t>((v & 0xFF00) | ((v + 1) & 0xFF)));
            jumpTo(static_cast<std::uint16_t>(lo | (hi << 8)));
            return;
        }
        // The pushes and pulls move SP without a range check, so a run that leaves page one this
        // way goes on until a JSR or a return looks at SP.
        case 0x08: m.ram[sp--] = p; return;
        case 0x28: p = static_cast<std::uint8_t>(m.ram[++sp] | 0x20); return;
        case 0x48: m.ram[sp--] = a; return;
        case 0x68:
            a = m.ram[++sp];
            nz(a);
            return;
        case 0x18: setFlag(0x01, false); return;
        case 0x38: setFlag(0x01, true); return;
        case 0x58: setFlag(0x04, false); return;
        case 0x78: setFlag(0x04, true); return;
        case 0xB8: setFlag(0x40, false); return;
        case 0xD8: setFlag(0x08, false); return;
        case 0xF8: setFlag(0x08, true); return;
        case 0x88: nz(--y); return;
        case 0xC8: nz(++y); return;
        case 0xE8: nz(++x); return;
        case 0x98:
            a = y;
            nz(a);
            return;
        case 0xA8:
            y = a;
            nz(y);
            return;
        case 0x24:
        case 0x2C: {
            const std::uint8_t v = load(op == 0x24 ? zp() : absolute());
            // N and V are copied from bits 7 and 6 of the operand, not from the AND with A; that
            // result decides Z alone.
            p = static_cast<std::uint8_t>((p & ~0xC2) | (v & 0xC0) | ((a & v) == 0 ? 0x02 : 0));
            return;
        }
        case 0x9C: unstableStore(y, x); return;
        default: break;
        }
        if (bbb == 4) {  // branches: flag N, V, C, Z by aaa >> 1, wanted value aaa & 1
            static constexpr std::uint8_t kFlag[4] = {0x80, 0x40, 0x01, 0x02};
            // For $D0, aaa is 6: entry 3 is Z and the wanted value is 0, so BNE branches when Z is
            // clear.
            branch(((p & kFlag[aaa >> 1]) != 0) == ((aaa & 1) != 0));
            return;
        }
        if (aaa < 4 || ((bbb == 5 || bbb == 7) && aaa > 5) || op == 0x80) {
            // NOPs that skip one (zp, zp,X, #imm) or two (abs, abs,X) bytes.
            pc += (bbb == 3 || bbb == 7) ? 2 : 1;
            return;
        }
        if (bbb == 0) {  // LDY, CPY, CPX immediate
            const std::uint8_t v = fetch();
            if (aaa == 5) {
                y = v;
                nz(y);
            } else {
                cmp(aaa == 6 ? y : x, v);
            }
            return;
        }
        // Just the columns 1, 3, 5 and 7 get this far, so the last choice can stand for absolute,X
        // without a test.
        const Operand o = bbb == 1 ? zp() : bbb == 3 ? absolute() : bbb == 5 ? zpIndexed(x) : absolute(x);
        switch (aaa) {
        case 4: store(o, y); return;
        case 5:
            y = load(o);
            nz(y);
            return;
        case 6: cmp(y, load(o)); return;
        default: cmp(x, load(o)); return;
        }
    }

    // cc = 01: ORA AND EOR ADC STA LDA CMP SBC.
    void executeAlu(std::uint8_t op, int aaa, int bbb) {
        if (op == 0x89) {  // the immediate column's store: a skipping NOP
            ++pc;
            return;
        }
        Operand o{0, false};
        if (bbb != 2) o = aluOperand(bbb);
        // Stores leave before the load below, because reading the target could advance the
        // generator.
        if (aaa == 4) {
            store(o, a);
            return;
        }
        const std::uint8_t v = bbb == 2 ? fetch() : load(o);
        switch (aaa) {
        case 0:
            a |= v;
            nz(a);
            return;
        case 1:
            a &= v;
            nz(a);
            return;
        case 2:
            a ^= v;
            nz(a);
            return;
        case 3: adc(v); return;
        case 5:
            a = v;
            nz(a);
            return;
        case 6: cmp(a, v); return;
        default: sbc(v); return;
        }
    }

    // cc = 10: ASL ROL LSR ROR STX LDX DEC INC, the transfers, the halting
    // codes and the one-byte NOPs.
    void executeShifts(int aaa, int bbb) {
        // Execution simply goes on with the next byte; the real limit on such code is the
        // instruction count.
        if (bbb == 4 || (bbb == 0 && aaa < 4)) return;  // halting codes: nothing
        if (bbb == 0) {
            if (aaa == 5) {
                x = fetch();
                nz(x);
            } else {
                ++pc;
            }
            return;
        }
        if (bbb == 6) {
            if (aaa == 4) {
                // SP is placed inside page one again, whatever it was before, so the range flag is
                // valid without a check. Flags are not changed.
                sp = static_cast<std::uint16_t>(0x0100 + x);
                stackInRange = true;
            }
            if (aaa == 5) {
                // The cast keeps the low byte; the page is not visible to the program.
                x = static_cast<std::uint8_t>(sp);
                nz(x);
            }
            return;
        }
        if (bbb == 2) {
            switch (aaa) {
            case 0: a = asl(a); return;
            case 1: a = rol(a); return;
            case 2: a = lsr(a); return;
            case 3: a = ror(a); return;
            case 4:
                a = x;
                nz(a);
                return;
            case 5:
                x = a;
                nz(x);
                return;
            case 6: nz(--x); return;
            default: return;
            }
        }
        if (bbb == 7 && aaa == 4) {
            unstableStore(x, y);  // SHX
            return;
        }
        const bool usesY = aaa == 4 || aaa == 5;  // STX and LDX index with Y
        const Operand o = bbb == 1   ? zp()
                          : bbb == 3 ? absolute()
                          : bbb == 5 ? zpIndexed(usesY ? y : x)
                                     : absolute(usesY ? y : x);
        switch (aaa) {
        case 0: modify(o, [this](std::uint8_t v) { return asl(v); }); return;
        case 1: modify(o, [this](std::uint8_t v) { return rol(v); }); return;
        case 2: modify(o, [this](std::uint8_t v) { return lsr(v); }); return;
        case 3: modify(o, [this](std::uint8_t v) { return ror(v); }); return;
        case 4: store(o, x); return;
        case 5:
            x = load(o);
            nz(x);
            return;
        case 6: modify(o, [this](std::uint8_t v) { return dec(v); }); return;
        default: modify(o, [this](std::uint8_t v) { return inc(v); }); return;
        }
    }

    // cc = 11: the undocumented combinations.
    void executeCombined(std::uint8_t op, int aaa, int bbb) {
        if (bbb == 2) {
            const std::uint8_t v = fetch();
            switch (aaa) {
            case 0:
            case 1:
                a &= v;
                // nz() comes before the carry, which copies bit 7 of the result and so ends up
                // equal to N.
                nz(a);
                setFlag(1, a & 0x80);
                return;                                                 // ANC
            case 2: a = lsr(static_cast<std::uint8_t>(a & v)); return;  // ALR
            case 3:                                                     // ARR
                if (p & 0x08) return;
                a = ror(static_cast<std::uint8_t>(a & v));
                setFlag(0x40, ((a >> 6) ^ (a >> 5)) & 1);
                setFlag(0x01, a & 1);
                return;
            case 4:
                a = static_cast<std::uint8_t>(x & v);
                nz(a);
                return;  // ANE
            case 5:
                a = x = static_cast<std::uint8_t>((a | 0xEE) & v);
                nz(a);
                return;  // LXA
            case 6: {    // SBX
                const auto ax = static_cast<std::uint8_t>(a & x);
                setFlag(1, ax < v);
                x = static_cast<std::uint8_t>(ax - v);
                nz(x);
                return;
            }
            default: sbc(v); return;
            }
        }
        if (aaa == 4) {
            if (op == 0x93) {  // SHA (zp),Y
                // The operand is only looked at here and pc stays put, because indirectIndexed()
                // below fetches the same byte itself.
                const std::uint8_t z = m.ram[pc & 0xFFFF];
                const std::uint8_t h = m.read(static_cast<std::uint16_t>(z + 1));
                m.write(indirectIndexed().address, static_cast<std::uint8_t>(a & x & (h + 1)));
            } else if (op == 0x9F) {
                unstableStore(static_cast<std::uint8_t>(a & x), y);
            } else if (op == 0x9B) {  // TAS
                const std::uint8_t lo = fetch();
                const std::uint8_t hi = fetch();
                // A AND X becomes the new stack position as well as part of the stored value.
                sp = static_cast<std::uint16_t>(0x0100 + (a & x));
                stackInRange = true;
                m.write(static_cast<std::uint16_t>((lo | (hi << 8)) + y), static_cast<std::uint8_t>(a & x & (lo + 2)));
            } else {  // SAX
                // Column 5 is indexed with Y here, where aluOperand would use X. SAX changes no
                // flags.
                store(bbb == 5 ? zpIndexed(y) : aluOperand(bbb), static_cast<std::uint8_t>(a & x));
            }
            return;
        }
        if (aaa == 5) {
            if (op == 0xBB) {  // LAS
                const std::uint8_t lo = fetch();
                ++pc;
                x = static_cast<std::uint8_t>(static_cast<std::uint8_t>(y + lo) & static_cast<std::uint8_t>(sp));
                sp = static_cast<std::uint16_t>(0x0100 + x);
                a = x;
                nz(a);
                stackInRange = true;
                return;
            }
            // LAX uses Y in columns 5 and 7 too, since X is one of its targets.
            const Operand o = bbb == 5 ? zpIndexed(y) : bbb == 7 ? absolute(y) : aluOperand(bbb);
            a = x = load(o);  // LAX
            nz(a);
            return;
        }
        // The operand is resolved once and used for both the read and the write, so its bytes are
        // fetched a single time.
        const Operand o = aluOperand(bbb);
        switch (aaa) {
        case 0:
            // The shift sets the carry, and nz() then replaces its N and Z. With A = $01 and $80
            // in memory, memory becomes $00, the carry is set and Z is clear because A is still
            // $01.
            a |= modify(o, [this](std::uint8_t v) { return asl(v); });
            nz(a);
            return;  // SLO
        case 1:
            a &= modify(o, [this](std::uint8_t v) { return rol(v); });
            nz(a);
            return;  // RLA
        case 2:
            a ^= modify(o, [this](std::uint8_t v) { return lsr(v); });
            nz(a);
            return;                                                                                          // SRE
        // The bit rotated out is the carry of the addition: memory $03 with carry clear becomes
        // $01 with carry set, so A = $10 turns into $12.
        case 3: adc(modify(o, [this](std::uint8_t v) { return ror(v); })); return;                           // RRA
        // The decrement uses a plain lambda rather than dec(), since cmp() sets N, Z and C
        // afterwards.
        case 6: cmp(a, modify(o, [](std::uint8_t v) { return static_cast<std::uint8_t>(v - 1); })); return;  // DCP
        default: sbc(modify(o, [](std::uint8_t v) { return static_cast<std::uint8_t>(v + 1); })); return;    // ISC
        }
    }
};

// Bytes that random code is biased towards: calls, jumps, returns, the port,
// the SID, VIC and CIA pages and the port values that switch the banks.
constexpr std::uint8_t kInterestingBytes[] = {0x60, 0x40, 0x00, 0x20, 0x4C, 0x6C, 0x8D, 0xAD, 0x85,
                                              0xA5, 0x9D, 0xBD, 0x01, 0xD4, 0xD0, 0xDC, 0xA0, 0xE0,
                                              0x37, 0x35, 0x34, 0x36, 0x33, 0xF8, 0x12};

TEST(CpuReferenceModel, randomCodeAgreesWithThePlainModel) {
    // The fixed seed makes a failing run repeatable. The data depends on the order of the calls,
    // so adding or moving one changes all that follows.
    std::mt19937_64 random(0x6510C64);
    C64Memory memory;
    ASSERT_TRUE(memory.ok());
    Cpu6510 cpu(memory);
    ReferenceMemory model;
    // Lives across the runs so that executed adds up; run() sets the registers anew each time.
    ReferenceCpu modelCpu{model};
    constexpr int kRuns = 1500;
    int mismatches = 0;
    // Five disagreements are enough to study and keep a broken build from flooding the log.
    for (int run = 0; run < kRuns && mismatches < 5; ++run) {
        memory.clearMemory();
        memory.setRandomSeed(static_cast<std::uint8_t>(random()));
        memory.resetMemory(1 + static_cast<int>(random() & 1));
        const bool biased = random() % 3 == 0;
        std::uint8_t* ram = memory.ram();
        for (std::uint32_t i = 0; i < C64Memory::kImageSize; ++i) {
            ram[i] = static_cast<std::uint8_t>(random());
            // In a biased run, bytes that are not multiples of 4, about three quarters, are
            // replaced from the list by their remainder: $07 picks entry 7, $AD. The others stay
            // random, so rare opcodes still occur.
            if (biased && (ram[i] & 3) != 0) ram[i] = kInterestingBytes[ram[i] % std::size(kInterestingBytes)];
        }
        // Roughly half of the I/O bytes become random; the rest keep what the reset put there.
        for (std::uint32_t i = 0xD000; i < 0xE000; ++i)
            if (random() & 1) memory.ioImage()[i] = static_cast<std::uint8_t>(random());
        memory.setRandomState(static_cast<std::uint32_t>(random()));
        // A reference, so the comparison after the run sees what the processor changed.
        SidWriteFlags& flags = memory.writeFlags();
        for (int r = 0; r < SidWriteFlags::kRegisterCount; ++r) {
            flags.setWritten[static_cast<unsigned>(r)] = random() & 1;
            flags.clearWritten[static_cast<unsigned>(r)] = random() & 1;
        }

        // The copy has to be taken here, after the last random fill and before runRoutine, which
        // modifies these images.
        model.ram.assign(memory.ram(), memory.ram() + C64Memory::kImageSize);
        model.io.assign(memory.ioImage(), memory.ioImage() + C64Memory::kImageSize);
        model.lastSidWrite = memory.lastSidWrite();
        model.randomState = memory.randomState();
        model.setWritten = flags.setWritten;
        model.clearWritten = flags.clearWritten;

        const auto address = static_cast<std::uint16_t>(random());
        const auto port = static_cast<std::uint8_t>(random());
        const auto a = static_cast<std::uint8_t>(random());
        const auto x = static_cast<std::uint8_t>(random());
        const auto y = static_cast<std::uint8_t>(random());
        // From 1 to 5000, so some runs are cut off after very few instructions. It must not be 0,
        // as the model counts from 1.
        const auto limit = static_cast<std::uint32_t>(1 + random() % 5000);
        cpu.setInstructionLimit(limit);
        const RoutineResult result = cpu.runRoutine(address, port, a, x, y);
        modelCpu.run(address, port, a, x, y, limit);

        SCOPED_TRACE(testing::Message() << "run " << run << std::hex << " at $" << address << " port $" << int(port));
        bool same = cpu.a() == modelCpu.a && cpu.x() == modelCpu.x && cpu.y() == modelCpu.y && cpu.p() == modelCpu.p &&
                    cpu.sp() == modelCpu.sp && cpu.pc() == modelCpu.pc &&
                    static_cast<int>(result.end) == static_cast<int>(modelCpu.end) &&
                    result.instructions == modelCpu.count;
        EXPECT_TRUE(same) << std::hex << "A " << int(cpu.a()) << "/" << int(modelCpu.a) << " X " << int(cpu.x()) << "/"
                          << int(modelCpu.x) << " Y " << int(cpu.y()) << "/" << int(modelCpu.y) << " P " << int(cpu.p())
                          << "/" << int(modelCpu.p) << " SP " << cpu.sp() << "/" << modelCpu.sp << " PC " << cpu.pc()
                          << "/" << modelCpu.pc << std::dec << " instructions " << result.instructions << "/"
                          << modelCpu.count;
        const bool sameRam = std::equal(model.ram.begin(), model.ram.end(), memory.ram());
        const bool sameIo = std::equal(model.io.begin(), model.io.end(), memory.ioImage());
        EXPECT_TRUE(sameRam) << "RAM differs";
        EXPECT_TRUE(sameIo) << "I/O image differs";
        same = same && sameRam && sameIo;
        EXPECT_EQ(memory.lastSidWrite(), model.lastSidWrite);
        EXPECT_EQ(memory.randomState(), model.randomState);
        EXPECT_EQ(flags.setWritten, model.setWritten);
        EXPECT_EQ(flags.clearWritten, model.clearWritten);
        EXPECT_EQ(memory.basicVisible(), model.basic);
        EXPECT_EQ(memory.ioVisible(), model.ioArea);
        EXPECT_EQ(memory.kernalVisible(), model.kernal);
        // The count covers registers, images and the generator; differences in the SID marks or
        // the banking fail through their own checks and do not shorten the loop.
        if (!same || memory.randomState() != model.randomState) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    // The sample is wide: every opcode ran, many times.
    for (unsigned opcode = 0; opcode < 256; ++opcode)
        EXPECT_GE(modelCpu.executed[opcode], 20u) << std::hex << "opcode $" << opcode;
}

}  // namespace
