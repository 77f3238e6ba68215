// X86Assembler: encodes the few x86-64 instructions that translated 6510
// code is made of, into a caller's buffer.
//
// Memory operands are [base + index * scale + disp] in their shortest
// encoding; index -1 means none. The
// 32-bit operations zero the upper half of their destination, as the
// processor does. The buffer has a fixed size: writing past it sets
// overflowed() and writes nothing, so a caller checks once per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace resonote {

enum class Reg : std::uint8_t {
    Rax,
    Rcx,
    Rdx,
    Rbx,
    Rsp,
    Rbp,
    Rsi,
    Rdi,
    R8,
    R9,
    R10,
    R11,
    R12,
    R13,
    R14,
    R15,
};

// Condition codes as the processor numbers them.
enum class Cond : std::uint8_t {
    O = 0,
    NO = 1,
    B = 2,
    AE = 3,
    E = 4,
    NE = 5,
    BE = 6,
    A = 7,
    S = 8,
    NS = 9,
    L = 12,
    GE = 13,
    LE = 14,
    G = 15,
};

struct Mem {
    Reg base;
    int index = -1;  // a Reg, or -1 for none
    std::int32_t disp = 0;
    std::uint8_t scale = 0;  // the index is multiplied by 1 << scale
};

inline Mem at(Reg base, std::int32_t disp) { return Mem{base, -1, disp, 0}; }
inline Mem at(Reg base, Reg index, std::int32_t disp) { return Mem{base, static_cast<int>(index), disp, 0}; }
inline Mem atScaled(Reg base, Reg index, std::uint8_t scale, std::int32_t disp) {
    return Mem{base, static_cast<int>(index), disp, scale};
}

// The ALU operations of the 0x01..0x39 group, by their /digit.
enum class Alu : std::uint8_t { Add = 0, Or = 1, Adc = 2, Sbb = 3, And = 4, Sub = 5, Xor = 6, Cmp = 7 };

class X86Assembler {
public:
    X86Assembler(std::uint8_t* buffer, std::size_t capacity, std::size_t start)
        : buffer_(buffer), capacity_(capacity), size_(start) {}

    std::size_t size() const { return size_; }
    bool overflowed() const { return overflowed_; }

    // 32-bit moves and loads.
    void movImm(Reg dst, std::uint32_t imm);
    void mov(Reg dst, Reg src);
    void load32(Reg dst, Mem m);
    void store32(Mem m, Reg src);
    void store32Imm(Mem m, std::uint32_t imm);
    void load64(Reg dst, Mem m);
    void mov64(Reg dst, Reg src);
    void movImm64(Reg dst, std::uint64_t imm);
    void loadByte(Reg dst, Mem m);  // movzx r32, byte
    void loadWord(Reg dst, Mem m);  // movzx r32, word
    void storeByte(Mem m, Reg src);
    void storeByteImm(Mem m, std::uint8_t imm);
    void storeWordImm(Mem m, std::uint16_t imm);
    void zeroExtendByte(Reg dst, Reg src);  // movzx r32, r8
    void zeroExtendWord(Reg dst, Reg src);  // movzx r32, r16
    void lea(Reg dst, Mem m);               // 32-bit result

    // ALU.
    void alu(Alu op, Reg dst, Reg src);    // 32-bit
    void alu8(Alu op, Reg dst, Reg src);   // 8-bit
    void alu8Mem(Alu op, Mem m, Reg src);  // byte [m] op= src
    void alu8Imm(Alu op, Reg dst, std::uint8_t imm);
    void aluImm(Alu op, Reg dst, std::int32_t imm);
    void aluMemImm(Alu op, Mem m, std::int32_t imm);  // dword [m]
    void cmpByteMemImm(Mem m, std::uint8_t imm);
    void cmpWordMemImm(Mem m, std::int8_t imm);  // word [m], the value sign-extended
    void test(Reg a, Reg b);
    void test64(Reg a, Reg b);
    void testImm(Reg r, std::uint32_t imm);     // for the zero flag only
    void testMemImm(Mem m, std::uint32_t imm);  // dword [m]
    void shlImm(Reg r, std::uint8_t count);
    void shrImm(Reg r, std::uint8_t count);
    void notReg(Reg r);
    void setcc(Cond cc, Reg r);  // byte register
    void btImm(Reg r, std::uint8_t bit);
    void cmc();

    // Control flow. The forward forms return the position of the 32-bit
    // displacement for bind().
    std::size_t jccForward(Cond cc);
    std::size_t jmpForward();
    void jcc(Cond cc, std::size_t target);
    void jmp(std::size_t target);
    void bind(std::size_t displacement);
    void jmpMem(Mem m);
    void jmpReg(Reg r);
    void callReg(Reg r);
    void push(Reg r);
    void pop(Reg r);
    void ret();
    void addRsp(std::int8_t imm);

private:
    void byte(std::uint8_t b);
    void dword(std::uint32_t d);
    void rex(bool w, unsigned reg, unsigned index, unsigned base, bool byteRegister);
    void memOperand(unsigned reg, Mem m);
    void regOperand(unsigned reg, unsigned rm);
    void memInstruction(std::initializer_list<std::uint8_t> opcode, bool w, unsigned reg, Mem m, bool byteReg = false);
    void regInstruction(std::initializer_list<std::uint8_t> opcode, bool w, unsigned reg, unsigned rm,
                        bool byteReg = false);

    std::uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t size_;
    bool overflowed_ = false;
};

}  // namespace resonote
