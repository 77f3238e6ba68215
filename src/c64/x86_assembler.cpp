// X86Assembler: the encodings, from the processor manuals' opcode tables.
#include "c64/x86_assembler.h"

#include <initializer_list>

namespace resonote {

namespace {
unsigned code(Reg r) { return static_cast<unsigned>(r); }
}  // namespace

// Every emitted byte passes through here. After an overflow size_ stops growing and the last
// instruction may be cut short, so the buffer must not be executed until overflowed() has been
// checked.
void X86Assembler::byte(std::uint8_t b) {
    if (size_ >= capacity_) {
        overflowed_ = true;
        return;
    }
    buffer_[size_++] = b;
}

void X86Assembler::dword(std::uint32_t d) {
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(d >> (8 * i)));
}

// A REX prefix when any operand needs one: a 64-bit size, registers 8-15, or
// SPL/BPL/SIL/DIL as byte registers (without REX those codes mean AH..BH).
void X86Assembler::rex(bool w, unsigned reg, unsigned index, unsigned base, bool byteRegister) {
    // W, R, X and B are bits 3 to 0; each of the last three carries the fourth bit of a register
    // number whose low three bits go elsewhere. mov64(R8, Rax) sets W and B, giving 49 89 C0.
    const unsigned bits = (w ? 8u : 0u) | ((reg >> 3) << 2) | ((index >> 3) << 1) | (base >> 3);
    if (bits != 0 || byteRegister) byte(static_cast<std::uint8_t>(0x40 | bits));
}

void X86Assembler::memOperand(unsigned reg, Mem m) {
    // The shortest form: no displacement when it is 0 (base 101 always has
    // one), else 8 bits when it fits, else 32. rm 100 takes a SIB byte, which
    // an index or a base of 100 (RSP, R12) needs; index 100 without REX.X is
    // "none".
    const unsigned base = code(m.base) & 7;
    const bool sib = m.index >= 0 || base == 4;
    // With mod 0, a base of 101 would mean RIP-relative, or no base at all when a SIB byte
    // follows. RBP and R13 share those low bits, so both get a zero 8-bit displacement instead.
    const unsigned mod = m.disp == 0 && base != 5 ? 0u : m.disp >= -128 && m.disp <= 127 ? 1u : 2u;
    // For load32(Rax, at(Rsp, 8)) this is 44, followed by SIB 24 and displacement 08.
    byte(static_cast<std::uint8_t>((mod << 6) | ((reg & 7) << 3) | (sib ? 4u : base)));
    if (sib) {
        // RSP cannot serve as an index, because its code 4 without REX.X reads as "none". R12 can,
        // since rex() sets X for it.
        const unsigned index = m.index < 0 ? 4u : static_cast<unsigned>(m.index) & 7;
        byte(static_cast<std::uint8_t>((static_cast<unsigned>(m.scale) << 6) | (index << 3) | base));
    }
    if (mod == 1) byte(static_cast<std::uint8_t>(m.disp));
    if (mod == 2) dword(static_cast<std::uint32_t>(m.disp));
}

void X86Assembler::regOperand(unsigned reg, unsigned rm) {
    byte(static_cast<std::uint8_t>(0xC0 | ((reg & 7) << 3) | (rm & 7)));
}

void X86Assembler::memInstruction(std::initializer_list<std::uint8_t> opcode, bool w, unsigned reg, Mem m,
                                  bool byteReg) {
    const unsigned index = m.index < 0 ? 0u : static_cast<unsigned>(m.index);
    // Only the reg field can name a byte register here; the base and index are 64-bit address
    // registers and never need the empty prefix.
    rex(w, reg, index, code(m.base), byteReg && reg >= 4 && reg < 8);
    for (std::uint8_t b : opcode) byte(b);
    memOperand(reg, m);
}

void X86Assembler::regInstruction(std::initializer_list<std::uint8_t> opcode, bool w, unsigned reg, unsigned rm,
                                  bool byteReg) {
    // For byte operations either operand may be SPL..DIL, so both are tested.
    rex(w, reg, 0, rm, byteReg && ((reg >= 4 && reg < 8) || (rm >= 4 && rm < 8)));
    for (std::uint8_t b : opcode) byte(b);
    regOperand(reg, rm);
}

// The register sits in the opcode's low three bits, so its fourth bit goes to REX.B through the
// base argument. A zero is also loaded with mov, which leaves the flags alone where xor would
// change them.
void X86Assembler::movImm(Reg dst, std::uint32_t imm) {
    rex(false, 0, 0, code(dst), false);
    byte(static_cast<std::uint8_t>(0xB8 | (code(dst) & 7)));
    dword(imm);
}
// Opcode 89 has its source in the reg field and its destination in r/m, hence the swapped
// arguments. The ALU register forms below do the same.
void X86Assembler::mov(Reg dst, Reg src) { regInstruction({0x89}, false, code(src), code(dst)); }
void X86Assembler::load32(Reg dst, Mem m) { memInstruction({0x8B}, false, code(dst), m); }
void X86Assembler::store32(Mem m, Reg src) { memInstruction({0x89}, false, code(src), m); }
void X86Assembler::store32Imm(Mem m, std::uint32_t imm) {
    // The 0 is the opcode's /digit, not a register. The immediate has to follow the complete
    // memory operand, displacement included.
    memInstruction({0xC7}, false, 0, m);
    dword(imm);
}
void X86Assembler::load64(Reg dst, Mem m) { memInstruction({0x8B}, true, code(dst), m); }
void X86Assembler::mov64(Reg dst, Reg src) { regInstruction({0x89}, true, code(src), code(dst)); }
void X86Assembler::movImm64(Reg dst, std::uint64_t imm) {
    rex(true, 0, 0, code(dst), false);
    byte(static_cast<std::uint8_t>(0xB8 | (code(dst) & 7)));
    dword(static_cast<std::uint32_t>(imm));
    dword(static_cast<std::uint32_t>(imm >> 32));
}
void X86Assembler::loadByte(Reg dst, Mem m) { memInstruction({0x0F, 0xB6}, false, code(dst), m); }
void X86Assembler::loadWord(Reg dst, Mem m) { memInstruction({0x0F, 0xB7}, false, code(dst), m); }
void X86Assembler::storeByte(Mem m, Reg src) { memInstruction({0x88}, false, code(src), m, true); }
void X86Assembler::storeByteImm(Mem m, std::uint8_t imm) {
    memInstruction({0xC6}, false, 0, m);
    byte(imm);
}
void X86Assembler::zeroExtendByte(Reg dst, Reg src) {
    // The source is the r/m operand: only it is a byte register.
    rex(false, code(dst), 0, code(src), code(src) >= 4 && code(src) < 8);
    byte(0x0F);
    byte(0xB6);
    regOperand(code(dst), code(src));
}
void X86Assembler::zeroExtendWord(Reg dst, Reg src) { regInstruction({0x0F, 0xB7}, false, code(dst), code(src)); }
// Computes an address without touching memory or flags, so it can add between a comparison and the
// branch that uses it.
void X86Assembler::lea(Reg dst, Mem m) { memInstruction({0x8D}, false, code(dst), m); }

void X86Assembler::alu(Alu op, Reg dst, Reg src) {
    // The operation number fills bits 3 to 5 of the opcode: Xor is 6, so 6 * 8 + 1 = 0x31. The
    // byte forms leave out the low bit and give 0x30.
    regInstruction({static_cast<std::uint8_t>((static_cast<unsigned>(op) << 3) | 1)}, false, code(src), code(dst));
}
// Unlike the 32-bit form, this leaves the destination's upper 24 bits as they were.
void X86Assembler::alu8(Alu op, Reg dst, Reg src) {
    regInstruction({static_cast<std::uint8_t>(static_cast<unsigned>(op) << 3)}, false, code(src), code(dst), true);
}
void X86Assembler::alu8Mem(Alu op, Mem m, Reg src) {
    memInstruction({static_cast<std::uint8_t>(static_cast<unsigned>(op) << 3)}, false, code(src), m, true);
}
void X86Assembler::alu8Imm(Alu op, Reg dst, std::uint8_t imm) {
    rex(false, 0, 0, code(dst), code(dst) >= 4 && code(dst) < 8);
    byte(0x80);
    regOperand(static_cast<unsigned>(op), code(dst));
    byte(imm);
}
void X86Assembler::aluImm(Alu op, Reg dst, std::int32_t imm) {
    // The processor sign-extends the short immediate, so 127 fits but 128 does not: as a byte,
    // 0x80 would mean -128.
    if (imm >= -128 && imm <= 127) {
        regInstruction({0x83}, false, static_cast<unsigned>(op), code(dst));
        byte(static_cast<std::uint8_t>(imm));
    } else {
        regInstruction({0x81}, false, static_cast<unsigned>(op), code(dst));
        dword(static_cast<std::uint32_t>(imm));
    }
}
void X86Assembler::aluMemImm(Alu op, Mem m, std::int32_t imm) {
    memInstruction({0x81}, false, static_cast<unsigned>(op), m);
    dword(static_cast<std::uint32_t>(imm));
}
void X86Assembler::cmpByteMemImm(Mem m, std::uint8_t imm) {
    // Digit 7 selects cmp, the same number as Alu::Cmp.
    memInstruction({0x80}, false, 7, m);
    byte(imm);
}
void X86Assembler::test(Reg a, Reg b) { regInstruction({0x85}, false, code(b), code(a)); }
// 0x66: the operand-size prefix (16 bits), ahead of any REX prefix.
void X86Assembler::cmpWordMemImm(Mem m, std::int8_t imm) {
    byte(0x66);
    memInstruction({0x83}, false, 7, m);
    byte(static_cast<std::uint8_t>(imm));
}
void X86Assembler::storeWordImm(Mem m, std::uint16_t imm) {
    byte(0x66);
    memInstruction({0xC7}, false, 0, m);
    byte(static_cast<std::uint8_t>(imm));
    byte(static_cast<std::uint8_t>(imm >> 8));
}
void X86Assembler::test64(Reg a, Reg b) { regInstruction({0x85}, true, code(b), code(a)); }
// The sign flag depends on the form chosen: with imm 0x80 the byte form takes it from bit 7, a
// 32-bit test from bit 31. Only E and NE may therefore follow.
void X86Assembler::testImm(Reg r, std::uint32_t imm) {
    if (imm <= 0xFF) {
        // The byte form: the same zero flag, three bytes shorter.
        regInstruction({0xF6}, false, 0, code(r), true);
        byte(static_cast<std::uint8_t>(imm));
        return;
    }
    regInstruction({0xF7}, false, 0, code(r));
    dword(imm);
}
void X86Assembler::testMemImm(Mem m, std::uint32_t imm) {
    memInstruction({0xF7}, false, 0, m);
    dword(imm);
}
void X86Assembler::shlImm(Reg r, std::uint8_t count) {
    regInstruction({0xC1}, false, 4, code(r));
    byte(count);
}
void X86Assembler::shrImm(Reg r, std::uint8_t count) {
    regInstruction({0xC1}, false, 5, code(r));
    byte(count);
}
void X86Assembler::notReg(Reg r) { regInstruction({0xF7}, false, 2, code(r)); }
// Writes 0 or 1 to the low byte only; a caller that needs the full register must clear or
// zero-extend it separately.
void X86Assembler::setcc(Cond cc, Reg r) {
    rex(false, 0, 0, code(r), code(r) >= 4 && code(r) < 8);
    byte(0x0F);
    byte(static_cast<std::uint8_t>(0x90 | static_cast<unsigned>(cc)));
    regOperand(0, code(r));
}
// Copies the chosen bit into the carry flag and leaves the register unchanged. The conditions B
// and AE then test it, and cmc() inverts it.
void X86Assembler::btImm(Reg r, std::uint8_t bit) {
    regInstruction({0x0F, 0xBA}, false, 4, code(r));
    byte(bit);
}
void X86Assembler::cmc() { byte(0xF5); }

// The distance is not known yet, so the 32-bit form is always used, with a zero displacement that
// bind() fills in. Until then the jump would simply fall through.
std::size_t X86Assembler::jccForward(Cond cc) {
    byte(0x0F);
    byte(static_cast<std::uint8_t>(0x80 | static_cast<unsigned>(cc)));
    const std::size_t at = size_;
    dword(0);
    return at;
}
std::size_t X86Assembler::jmpForward() {
    byte(0xE9);
    const std::size_t at = size_;
    dword(0);
    return at;
}
void X86Assembler::jcc(Cond cc, std::size_t target) {
    byte(0x0F);
    byte(static_cast<std::uint8_t>(0x80 | static_cast<unsigned>(cc)));
    dword(static_cast<std::uint32_t>(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(size_ + 4)));
}
void X86Assembler::jmp(std::size_t target) {
    byte(0xE9);
    // Displacements count from the end of the instruction, four bytes past size_ here. A jump
    // emitted at 100 to target 40 has size_ 101 and stores 40 - 105 = -65.
    dword(static_cast<std::uint32_t>(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(size_ + 4)));
}
void X86Assembler::bind(std::size_t displacement) {
    // After an overflow the displacement may never have been written, so nothing is patched.
    if (overflowed_ || displacement + 4 > capacity_) return;
    const auto rel =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(size_) - static_cast<std::int64_t>(displacement + 4));
    for (int i = 0; i < 4; ++i)
        buffer_[displacement + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rel >> (8 * i));
}
// Near indirect jumps and calls, like push and pop, use 64-bit operands by default in 64-bit mode,
// so no REX.W is needed.
void X86Assembler::jmpMem(Mem m) { memInstruction({0xFF}, false, 4, m); }
void X86Assembler::jmpReg(Reg r) { regInstruction({0xFF}, false, 4, code(r)); }
void X86Assembler::callReg(Reg r) { regInstruction({0xFF}, false, 2, code(r)); }
void X86Assembler::push(Reg r) {
    rex(false, 0, 0, code(r), false);
    byte(static_cast<std::uint8_t>(0x50 | (code(r) & 7)));
}
void X86Assembler::pop(Reg r) {
    rex(false, 0, 0, code(r), false);
    byte(static_cast<std::uint8_t>(0x58 | (code(r) & 7)));
}
void X86Assembler::ret() { byte(0xC3); }
void X86Assembler::addRsp(std::int8_t imm) {
    byte(0x48);
    byte(0x83);
    byte(static_cast<std::uint8_t>(imm < 0 ? 0xEC : 0xC4));  // sub/add rsp, imm8
    byte(static_cast<std::uint8_t>(imm < 0 ? -imm : imm));
}

}  // namespace resonote
