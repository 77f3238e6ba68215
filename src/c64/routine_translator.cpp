// RoutineTranslator: the dispatcher loop, the bookkeeping of blocks and
// translated bytes, and the translation of one block into x86-64 code.
//
// Host registers while translated code runs (System V ABI: rbx, rbp and
// r12-r15 survive the calls to the helpers):
//   rbx  the RAM image          r12  the TranslatorContext
//   r13d A    r14d X    r15d Y   ebp  N and Z as the interpreter keeps them
//   r8d  C (0/1)   r9d SP (16 bits)   r10d V, D, I and B as in P
// eax, ecx, edx, esi, edi and r11 are scratch. r8-r10 are saved in the
// context around each helper call.
#include "c64/routine_translator.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "c64/c64_memory.h"
#include "c64/code_buffer.h"
#include "c64/opcode_map.h"
#include "c64/x86_assembler.h"

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(RESONOTE_NO_TRANSLATOR)
#define RESONOTE_TRANSLATOR_HOST 1
#else
#define RESONOTE_TRANSLATOR_HOST 0
#endif

namespace resonote {

using namespace cpu6510;

// What translated code reaches through r12. The entry table holds, per
// 6510 address, the host address to continue at: a block's code, or a stub
// that returns to the dispatcher.
struct TranslatorContext {
    RoutineState regs;
    std::uint32_t codeWriteAddress = 0;  // of the store that ended a block; ~0 when unknown
    std::uint32_t savedEcx = 0;
    std::uint32_t bankKey = ~0u;  // the banking flags romPage was made for (bankingKey)
    C64Memory* memory = nullptr;
    std::uint8_t* ram = nullptr;
    std::uint8_t romPage[16] = {};  // a JSR or JMP into the 4 KiB page returns
    // Per byte: how many live blocks hold it as a translated opcode or
    // operand (at most 48 instructions of 3 bytes start before it).
    std::uint8_t mark[0x10000] = {};
    std::uint8_t shadow[0x10000] = {};  // the marked bytes as they were translated
    const void* entry[0x10000] = {};
};

namespace {

// The ways out of generated code, in eax.
enum ExitCode : std::uint32_t {
    kLookup = 0,     // continue at regs.pc
    kStep = 1,       // interpret the instruction at regs.pc
    kStackEnd = 2,   // a call or return took SP out of page 1
    kCodeWrite = 3,  // a store hit translated code; continue at regs.pc
};

constexpr std::int32_t offsetOf(std::size_t offset) { return static_cast<std::int32_t>(offset); }
#define RESONOTE_CTX(field) offsetOf(offsetof(TranslatorContext, field))

constexpr std::int32_t kPc = RESONOTE_CTX(regs.pc);
constexpr std::int32_t kSpField = RESONOTE_CTX(regs.sp);
constexpr std::int32_t kAField = RESONOTE_CTX(regs.a);
constexpr std::int32_t kXField = RESONOTE_CTX(regs.x);
constexpr std::int32_t kYField = RESONOTE_CTX(regs.y);
constexpr std::int32_t kNzField = RESONOTE_CTX(regs.nz);
constexpr std::int32_t kCField = RESONOTE_CTX(regs.c);
constexpr std::int32_t kVdibField = RESONOTE_CTX(regs.vdib);
constexpr std::int32_t kRemaining = RESONOTE_CTX(regs.remaining);
constexpr std::int32_t kCodeWriteAddress = RESONOTE_CTX(codeWriteAddress);
constexpr std::int32_t kSavedEcx = RESONOTE_CTX(savedEcx);
constexpr std::int32_t kRamField = RESONOTE_CTX(ram);
constexpr std::int32_t kRomPage = RESONOTE_CTX(romPage);
constexpr std::int32_t kMark = RESONOTE_CTX(mark);
constexpr std::int32_t kShadow = RESONOTE_CTX(shadow);
constexpr std::int32_t kEntry = RESONOTE_CTX(entry);
#undef RESONOTE_CTX

constexpr Reg kRam = Reg::Rbx, kCtx = Reg::R12, kA = Reg::R13, kX = Reg::R14, kY = Reg::R15, kNz = Reg::Rbp,
              kC = Reg::R8, kSp = Reg::R9, kVdib = Reg::R10, kRemainingReg = Reg::R11;

// Data reads and writes that leave the RAM fast paths. They run the
// memory's own paths; the write reports a store into translated code.
std::uint32_t helperRead(TranslatorContext* context, std::uint32_t address) {
    return context->memory->bus().readByte(static_cast<std::uint16_t>(address));
}

// The memory's banking as it decodes now. Not RAM byte 1 itself: a push to
// $0001 changes the byte and leaves the banking as it was, as on the
// interpreted path.
std::uint32_t bankingKey(const C64Memory& memory) {
    return (memory.basicVisible() ? 1u : 0u) | (memory.ioVisible() ? 2u : 0u) | (memory.kernalVisible() ? 4u : 0u);
}

void refreshRomPages(TranslatorContext& context) {
    const C64Memory& memory = *context.memory;
    const std::uint32_t key = bankingKey(memory);
    if (key == context.bankKey) return;
    context.bankKey = key;
    for (unsigned page = 0; page < 16; ++page)
        context.romPage[page] = memory.romMapped(static_cast<std::uint16_t>(page << 12)) ? 1 : 0;
}

// After a store to the processor port: the banking it selects, for the data
// paths and the ROM checks.
std::uint32_t helperPortWritten(TranslatorContext* context) {
    context->memory->updateBanking();
    refreshRomPages(*context);
    return 0;
}

// After a store to a marked byte: 1 (and the address noted) when it changed
// translated code, 0 when it stored the byte it found.
std::uint32_t helperCodeWritten(TranslatorContext* context, std::uint32_t address) {
    if (context->ram[address] == context->shadow[address]) return 0;
    context->codeWriteAddress = address;
    return 1;
}

std::uint32_t helperWrite(TranslatorContext* context, std::uint32_t address, std::uint32_t value) {
    context->memory->bus().writeByte(static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
    refreshRomPages(*context);
    if (context->mark[address] != 0) return helperCodeWritten(context, address);
    return 0;
}

// Instructions that end a block: the next instruction is not the one after.
bool endsBlock(Op op) {
    using enum Op;
    return isBranch(op) || op == JMP || op == JSR || op == RTS || op == RTI || op == BRK;
}

bool writesMemory(Op op, Mode mode) {
    using enum Op;
    if (mode == Mode::Acc || mode == Mode::Imp || mode == Mode::Imm) return false;
    return op == STA || op == STX || op == STY || op == ASL || op == LSR || op == ROL || op == ROR || op == INC ||
           op == DEC;
}

// The documented instructions the translator handles; every other one is
// interpreted. `live` when its operand is read at run time.
bool translatable(const Instruction& instruction, const std::uint8_t* ram, std::uint32_t address, bool live) {
    using enum Op;
    const Op op = instruction.op;
    const Mode mode = instruction.mode;
    switch (op) {
    case LDA:
    case LDX:
    case LDY:
    case STA:
    case STX:
    case STY:
    case TAX:
    case TAY:
    case TXA:
    case TYA:
    case TSX:
    case TXS:
    case INX:
    case INY:
    case DEX:
    case DEY:
    case ORA:
    case AND:
    case EOR:
    case ADC:
    case SBC:
    case CMP:
    case CPX:
    case CPY:
    case BIT:
    case ASL:
    case LSR:
    case ROL:
    case ROR:
    case INC:
    case DEC:
    case CLC:
    case SEC:
    case CLV:
    case CLD:
    case SED:
    case CLI:
    case SEI:
    case PHA:
    case PHP:
    case PLA:
    case PLP:
    case JSR:
    case RTS:
    case RTI:
    case BRK: break;
    case JMP:
        // JMP ($xxxx) reads its vector twice when the interpreter takes
        // over (a target in ROM): not from the I/O area, where a read can
        // change what it reads.
        if (mode == Mode::Ind) return !live && (ram[address + 2] & 0xF0) != 0xD0;
        break;
    case NOP:
        if (mode != Mode::Imp) return false;
        break;
    case BPL:
    case BMI:
    case BVC:
    case BVS:
    case BCC:
    case BCS:
    case BNE:
    case BEQ:
        if (live) return false;
        break;
    default: return false;
    }
    return true;
}

// Where a memory operand is, as far as the translation knows it.
struct Address {
    enum Kind : std::uint8_t { Static, Indexed, Dynamic } kind = Static;
    std::uint32_t value = 0;  // Static: the address; Indexed: the base
    Reg index = Reg::Rax;     // Indexed: X or Y
    bool zeroPage = false;    // a zero-page mode (the address is below $100)
    // Dynamic: the address is likely above $9FFF (an indexed base there, or
    // an instruction there), so the paths for those pages are the straight
    // ones.
    bool high = false;
};

}  // namespace

// Translates one block into the code buffer.
struct BlockCompiler {
    TranslatorContext& context;
    // The straight paths go to one part of the buffer, the exits and slow
    // paths to another, so that the code that runs lies close together.
    X86Assembler& hotCode;
    X86Assembler& coldCode;
    X86Assembler* out;
    const std::uint8_t* ram;
    std::size_t exitOffset;
    C64Memory::Bus::Layout layout;

    struct Decoded {
        std::uint32_t address;
        std::uint8_t opcode;
        Instruction instruction;
        unsigned length;
        bool live;
    };
    std::vector<Decoded> instructions;

    // Out-of-line exits, emitted after the block's code.
    enum class StubKind : std::uint8_t { Before, CodeWrite, CodeWriteKnown, StackEndStatic, StackEndDynamic, Lookup };
    struct Stub {
        std::size_t displacement;
        StubKind kind;
        unsigned index;      // the instruction
        std::uint32_t pc;    // where the call goes on
        Address address;     // CodeWrite: the address written
        std::size_t resume;  // CodeWrite: where the block goes on when nothing changed
    };
    std::vector<Stub> stubs;

    // Direct jumps to other blocks, to be linked once the target exists.
    struct Link {
        std::size_t site;  // of the jump's 32-bit displacement
        std::uint32_t target;
        std::size_t fallback;  // where the jump goes while unlinked
    };
    std::vector<Link> links;

    // Code off the straight path, emitted after the block: entered by the
    // jump at `displacement`, and going on at `resume` (0: it jumps away
    // by itself).
    struct Cold {
        std::size_t displacement;
        std::size_t resume;
        std::function<void()> body;
        int link;  // the index in links whose fallback this is, or -1
    };
    std::vector<Cold> cold;

    // The caller ends the straight path's part with resumeAfter().
    std::size_t coldPath(Cond cc, std::function<void()> body) {
        const std::size_t displacement = out->jccForward(cc);
        cold.push_back(Cold{displacement, 0, std::move(body), -1});
        return cold.size() - 1;
    }
    void resumeAfter(std::size_t path) { cold[path].resume = out->size(); }

    void emitCold() {
        out = &coldCode;
        for (std::size_t i = 0; i < cold.size(); ++i) {
            out->bind(cold[i].displacement);
            if (cold[i].link >= 0) links[static_cast<std::size_t>(cold[i].link)].fallback = out->size();
            cold[i].body();
            if (cold[i].resume != 0) out->jmp(cold[i].resume);
        }
    }

    unsigned count() const { return static_cast<unsigned>(instructions.size()); }

    void stub(std::size_t displacement, StubKind kind, unsigned index, std::uint32_t pc = 0, Address address = {}) {
        stubs.push_back(Stub{displacement, kind, index, pc, address, displacement + 4});
    }

    // --- helpers -------------------------------------------------------------

    void callHelper(const void* function) {
        out->store32(at(kCtx, kCField), kC);
        out->store32(at(kCtx, kSpField), kSp);
        out->store32(at(kCtx, kVdibField), kVdib);
        out->store32(at(kCtx, kSavedEcx), Reg::Rcx);
        out->store32(at(kCtx, kRemaining), kRemainingReg);
        out->mov64(Reg::Rdi, kCtx);
        out->movImm64(Reg::Rax, reinterpret_cast<std::uint64_t>(function));
        out->callReg(Reg::Rax);
        out->load32(kC, at(kCtx, kCField));
        out->load32(kSp, at(kCtx, kSpField));
        out->load32(kVdib, at(kCtx, kVdibField));
        out->load32(Reg::Rcx, at(kCtx, kSavedEcx));
        out->load32(kRemainingReg, at(kCtx, kRemaining));
    }

    // Continues at a known 6510 address through the entry table.
    // (The entry-table stubs that return to the dispatcher take the 6510
    // address from eax.)
    void chain(std::uint32_t target) {
        if (target >= 0xFFFE) {
            out->store32Imm(at(kCtx, kPc), target);
            out->movImm(Reg::Rax, kLookup);
            out->jmp(exitOffset);
        } else {
            linkedJump(out->jmpForward(), target);
        }
    }

    // The jump (or conditional jump) whose displacement is at `site` goes to
    // the target's block once it exists, else to the entry-table path.
    void linkedJump(std::size_t site, std::uint32_t target) {
        links.push_back(Link{site, target, 0});
        cold.push_back(
            Cold{site, 0,
                 [this, target] {
                     out->movImm(Reg::Rax, target);
                     out->jmpMem(at(kCtx, static_cast<std::int32_t>(kEntry + static_cast<std::int32_t>(target) * 8)));
                 },
                 static_cast<int>(links.size() - 1)});
    }

    // Continues at the address in eax (at most $10000).
    void chainDynamic() {
        out->aluImm(Alu::Cmp, Reg::Rax, 0xFFFE);
        const auto exitHigh = [this] {
            out->store32(at(kCtx, kPc), Reg::Rax);
            out->movImm(Reg::Rax, kLookup);
            out->jmp(exitOffset);
        };
        if (out == &hotCode) {
            coldPath(Cond::AE, exitHigh);
            out->jmpMem(atScaled(kCtx, Reg::Rax, 3, kEntry));
            return;
        }
        const std::size_t high = out->jccForward(Cond::AE);
        out->jmpMem(atScaled(kCtx, Reg::Rax, 3, kEntry));
        out->bind(high);
        exitHigh();
    }

    // --- addressing ------------------------------------------------------------

    // The operand byte or word, read from RAM at run time when live.
    void liveByte(Reg dst, const Decoded& d) { out->loadByte(dst, at(kRam, static_cast<std::int32_t>(d.address + 1))); }
    void liveWord(Reg dst, const Decoded& d) { out->loadWord(dst, at(kRam, static_cast<std::int32_t>(d.address + 1))); }
    std::uint32_t operandByte(const Decoded& d) const { return ram[d.address + 1]; }
    std::uint32_t operandWord(const Decoded& d) const {
        return static_cast<std::uint32_t>(ram[d.address + 1] | (ram[d.address + 2] << 8));
    }

    // Computes the operand's address; dynamic addresses end up in ecx. A
    // store through a computed zero-page address to the processor port is
    // interpreted (checked here, before the instruction has done anything).
    Address address(const Decoded& d, unsigned index) {
        Address result;
        const Mode mode = d.instruction.mode;
        const bool writes = writesMemory(d.instruction.op, mode);
        switch (mode) {
        case Mode::Zp:
            result.zeroPage = true;
            if (!d.live) {
                result.value = operandByte(d);
                return result;
            }
            liveByte(Reg::Rcx, d);
            break;
        case Mode::Zpx:
        case Mode::Zpy: {
            const Reg reg = mode == Mode::Zpx ? kX : kY;
            result.zeroPage = true;
            if (d.live) {
                liveByte(Reg::Rcx, d);
                out->alu(Alu::Add, Reg::Rcx, reg);
            } else {
                out->lea(Reg::Rcx, at(reg, static_cast<std::int32_t>(operandByte(d))));
            }
            out->zeroExtendByte(Reg::Rcx, Reg::Rcx);
            break;
        }
        case Mode::Abs:
            if (!d.live) {
                result.value = operandWord(d);
                return result;
            }
            liveWord(Reg::Rcx, d);
            break;
        case Mode::Abx:
        case Mode::Aby: {
            const Reg reg = mode == Mode::Abx ? kX : kY;
            if (!d.live) {
                result.kind = Address::Indexed;
                result.value = operandWord(d);
                result.index = reg;
                return result;
            }
            liveWord(Reg::Rcx, d);
            out->alu(Alu::Add, Reg::Rcx, reg);
            out->zeroExtendWord(Reg::Rcx, Reg::Rcx);
            break;
        }
        case Mode::Izx:
        case Mode::Izy: {
            if (mode == Mode::Izy && !d.live && operandByte(d) != 0xFF) {
                // Both pointer bytes in one little-endian load.
                out->loadWord(Reg::Rcx, at(kRam, static_cast<std::int32_t>(operandByte(d))));
                out->alu(Alu::Add, Reg::Rcx, kY);
                out->zeroExtendWord(Reg::Rcx, Reg::Rcx);
                break;
            }
            // The pointer's high byte wraps in page 0.
            if (d.live)
                liveByte(Reg::Rdx, d);
            else
                out->movImm(Reg::Rdx, operandByte(d));
            if (mode == Mode::Izx) out->alu(Alu::Add, Reg::Rdx, kX);
            out->zeroExtendByte(Reg::Rdx, Reg::Rdx);
            out->loadByte(Reg::Rcx, at(kRam, Reg::Rdx, 0));
            out->aluImm(Alu::Add, Reg::Rdx, 1);
            out->zeroExtendByte(Reg::Rdx, Reg::Rdx);
            out->loadByte(Reg::Rdx, at(kRam, Reg::Rdx, 0));
            out->shlImm(Reg::Rdx, 8);
            out->alu(Alu::Or, Reg::Rcx, Reg::Rdx);
            if (mode == Mode::Izy) {
                out->alu(Alu::Add, Reg::Rcx, kY);
                out->zeroExtendWord(Reg::Rcx, Reg::Rcx);
            }
            break;
        }
        default: break;
        }
        result.kind = Address::Dynamic;
        // A tune that runs above $9FFF mostly keeps its data there too.
        result.high = d.address >= 0xA000;
        if (writes && result.zeroPage) {
            out->aluImm(Alu::Cmp, Reg::Rcx, 1);
            stub(out->jccForward(Cond::E), StubKind::Before, index);
        }
        return result;
    }

    // An indexed address that has no fast path becomes a dynamic one.
    void toDynamic(Address& a) {
        out->lea(Reg::Rcx, at(a.index, static_cast<std::int32_t>(a.value)));
        out->zeroExtendWord(Reg::Rcx, Reg::Rcx);
        a.kind = Address::Dynamic;
    }

    // Reads the operand at the address into dst (a zero-extended byte).
    void read(Address a, Reg dst) {
        if (a.kind == Address::Indexed) {
            if (readsRamInEveryBanking(a.value, a.value + 0xFF)) {
                out->loadByte(dst, at(kRam, a.index, static_cast<std::int32_t>(a.value)));
                return;
            }
            toDynamic(a);
            a.high = true;
        }
        if (a.kind == Address::Static) {
            if (a.zeroPage || C64Memory::readsRamAlways(static_cast<std::uint16_t>(a.value))) {
                out->loadByte(dst, at(kRam, static_cast<std::int32_t>(a.value)));
                return;
            }
            // The page's image from the read map; the I/O area has none.
            out->load64(Reg::Rdx, at(kRam, layout.readMap + static_cast<std::int32_t>(a.value >> 12) * 8));
            out->test64(Reg::Rdx, Reg::Rdx);
            const std::size_t io = out->jccForward(Cond::E);
            out->loadByte(dst, at(Reg::Rdx, static_cast<std::int32_t>(a.value)));
            const std::size_t resume = out->size();
            cold.push_back(Cold{io, resume,
                                [this, a, dst] {
                                    out->movImm(Reg::Rsi, a.value);
                                    callHelper(reinterpret_cast<const void*>(&helperRead));
                                    out->mov(dst, Reg::Rax);
                                },
                                -1});
            return;
        }
        if (a.zeroPage) {
            out->loadByte(dst, at(kRam, Reg::Rcx, 0));
            return;
        }
        if (a.high) {
            // Likely above $9FFF: the page's image straight from the read
            // map, the I/O area through the memory's path.
            pageImageOfEcx();
            const std::size_t io = coldPath(Cond::E, [this, dst] { readThroughMemory(dst); });
            out->loadByte(dst, at(Reg::Rdx, Reg::Rcx, 0));
            resumeAfter(io);
            return;
        }
        out->aluImm(Alu::Cmp, Reg::Rcx, 0xA000);
        const std::size_t high = coldPath(Cond::AE, [this, dst] {
            pageImageOfEcx();
            const std::size_t slow = out->jccForward(Cond::E);
            out->loadByte(dst, at(Reg::Rdx, Reg::Rcx, 0));
            const std::size_t mapped = out->jmpForward();
            out->bind(slow);
            readThroughMemory(dst);
            out->bind(mapped);
        });
        out->loadByte(dst, at(kRam, Reg::Rcx, 0));
        resumeAfter(high);
    }

    // The read map's image of the 4 KiB page of the address in ecx, into
    // rdx; the zero flag set for the I/O area, which has none.
    void pageImageOfEcx() {
        out->mov(Reg::Rdx, Reg::Rcx);
        out->shrImm(Reg::Rdx, 12);
        out->load64(Reg::Rdx, atScaled(kRam, Reg::Rdx, 3, layout.readMap));
        out->test64(Reg::Rdx, Reg::Rdx);
    }

    // The read at the address in ecx through the memory's own path.
    void readThroughMemory(Reg dst) {
        out->mov(Reg::Rsi, Reg::Rcx);
        callHelper(reinterpret_cast<const void*>(&helperRead));
        out->mov(dst, Reg::Rax);
    }

    // No ROM or I/O is ever mapped below $A000 or at $C000-$CFFF.
    static bool readsRamInEveryBanking(std::uint32_t first, std::uint32_t last) {
        return last < 0xA000 || (first >= 0xC000 && last < 0xD000);
    }

    // The first SID's store path, inline: the register in edx (below 29),
    // the value in src; the caller checked that the page is a SID page.
    void sidStore(Reg src, Mem registerAt, Mem setAt, Mem clearAt) {
        out->storeByte(at(kRam, layout.lastSidWrite), src);
        out->aluMemImm(Alu::Add, at(kRam, layout.sidWriteCount), 1);
        out->load64(Reg::Rsi, at(kRam, layout.sidRegisters));
        registerAt.base = Reg::Rsi;
        out->storeByte(registerAt, src);
        // The gate-write flags: which of a one and a zero bit 0 has seen.
        out->mov(Reg::Rsi, src);
        out->aluImm(Alu::And, Reg::Rsi, 1);
        out->alu8Mem(Alu::Or, setAt, Reg::Rsi);
        out->aluImm(Alu::Xor, Reg::Rsi, 1);
        out->alu8Mem(Alu::Or, clearAt, Reg::Rsi);
    }

    // Every 256-byte page but page 0 and $D000-$DFFF takes a plain RAM store
    // in every banking state.
    static bool plainRamStore(std::uint32_t address) {
        return (address >= 0x0100 && address < 0xD000) || (address >= 0xE000 && address <= 0xFFFF);
    }

    // Stores src (not ecx, edx or esi) at the address; a store into
    // translated code leaves the block after instruction `index`.
    void write(Address a, Reg src, unsigned index, std::uint32_t next) {
        if (a.kind == Address::Indexed) {
            const std::uint32_t last = a.value + 0xFF;
            if ((a.value >= 0x0100 && last < 0xD000) || (a.value >= 0xE000 && last <= 0xFFFF)) {
                out->storeByte(at(kRam, a.index, static_cast<std::int32_t>(a.value)), src);
                out->cmpByteMemImm(at(kCtx, a.index, kMark + static_cast<std::int32_t>(a.value)), 0);
                stub(out->jccForward(Cond::NE), StubKind::CodeWrite, index, next, a);
                return;
            }
            toDynamic(a);
            // A base in the I/O area ($D400,X for the SID's voices): the
            // store outside plain RAM is the straight path.
            if (a.value >= 0xD000 && a.value < 0xE000) {
                writeOutsidePlainRam(src, index, next, true);
                return;
            }
        }
        if (a.kind == Address::Static) {
            if (a.zeroPage && a.value == 1) {
                // The processor port: the new banking before anything else
                // (the block may leave right after).
                out->storeByte(at(kRam, 1), src);
                callHelper(reinterpret_cast<const void*>(&helperPortWritten));
                out->cmpByteMemImm(at(kCtx, kMark + 1), 0);
                stub(out->jccForward(Cond::NE), StubKind::CodeWrite, index, next, a);
                return;
            }
            if (a.zeroPage || plainRamStore(a.value)) {
                out->storeByte(at(kRam, static_cast<std::int32_t>(a.value)), src);
                out->cmpByteMemImm(at(kCtx, kMark + static_cast<std::int32_t>(a.value)), 0);
                stub(out->jccForward(Cond::NE), StubKind::CodeWrite, index, next, a);
            } else {
                const auto throughMemory = [this, src, index, next, a] {
                    out->mov(Reg::Rdx, src);
                    out->movImm(Reg::Rsi, a.value);
                    callHelper(reinterpret_cast<const void*>(&helperWrite));
                    out->test(Reg::Rax, Reg::Rax);
                    stub(out->jccForward(Cond::NE), StubKind::CodeWriteKnown, index, next);
                };
                const std::uint32_t reg = a.value & 0x1F;
                if (a.value >= 0xD400 && a.value < 0xD800 && reg < SidWriteFlags::kRegisterCount) {
                    // A SID register: the memory's path (the I/O area
                    // banked out) off the straight one.
                    out->cmpByteMemImm(at(kRam, layout.writeMap + static_cast<std::int32_t>(a.value >> 8)),
                                       layout.sidTarget);
                    const std::size_t other = coldPath(Cond::NE, throughMemory);
                    const auto r = static_cast<std::int32_t>(reg);
                    sidStore(src, at(Reg::Rsi, r), at(kRam, layout.setWritten + r), at(kRam, layout.clearWritten + r));
                    resumeAfter(other);
                } else {
                    throughMemory();
                }
            }
            return;
        }
        if (a.zeroPage) {
            out->storeByte(at(kRam, Reg::Rcx, 0), src);
            out->cmpByteMemImm(at(kCtx, Reg::Rcx, kMark), 0);
            stub(out->jccForward(Cond::NE), StubKind::CodeWrite, index, next, a);
            return;
        }
        out->lea(Reg::Rdx, at(Reg::Rcx, -0x100));
        out->aluImm(Alu::Cmp, Reg::Rdx, 0xCF00);
        const std::size_t other =
            coldPath(Cond::AE, [this, src, index, next] { writeOutsidePlainRam(src, index, next); });
        out->storeByte(at(kRam, Reg::Rcx, 0), src);
        out->cmpByteMemImm(at(kCtx, Reg::Rcx, kMark), 0);
        stub(out->jccForward(Cond::NE), StubKind::CodeWrite, index, next, a);
        resumeAfter(other);
    }

    // A store at the address in ecx outside $0100-$CFFF: a SID register
    // or a RAM page inline, everything else through the memory's own path.
    // As the straight path, only the SID store is on it.
    void writeOutsidePlainRam(Reg src, unsigned index, std::uint32_t next, bool straight = false) {
        out->mov(Reg::Rdx, Reg::Rcx);
        out->shrImm(Reg::Rdx, 8);
        out->cmpByteMemImm(at(kRam, Reg::Rdx, layout.writeMap), layout.sidTarget);
        std::size_t notSid = 0;
        if (straight)
            notSid = coldPath(Cond::NE, [this, src, index, next] { writeOutsideSid(src, index, next); });
        else
            notSid = out->jccForward(Cond::NE);
        out->mov(Reg::Rdx, Reg::Rcx);
        out->aluImm(Alu::And, Reg::Rdx, 0x1F);
        out->aluImm(Alu::Cmp, Reg::Rdx, SidWriteFlags::kRegisterCount);
        std::size_t sample = 0;
        if (straight)
            sample = coldPath(Cond::AE, [this, src, index, next] { writeThroughMemory(src, index, next); });
        else
            sample = out->jccForward(Cond::AE);
        sidStore(src, at(Reg::Rsi, Reg::Rdx, 0), at(kRam, Reg::Rdx, layout.setWritten),
                 at(kRam, Reg::Rdx, layout.clearWritten));
        if (straight) {
            resumeAfter(notSid);
            resumeAfter(sample);
            return;
        }
        const std::size_t sidDone = out->jmpForward();
        out->bind(notSid);
        writeOutsideSid(src, index, next);
        const std::size_t done = out->jmpForward();
        out->bind(sample);
        writeThroughMemory(src, index, next);
        out->bind(sidDone);
        out->bind(done);
    }

    // The same store at a page that is not a SID page: a RAM page (RAM
    // under the KERNAL ROM, the I/O area banked out) takes a plain store.
    void writeOutsideSid(Reg src, unsigned index, std::uint32_t next) {
        out->mov(Reg::Rdx, Reg::Rcx);
        out->shrImm(Reg::Rdx, 8);
        out->cmpByteMemImm(at(kRam, Reg::Rdx, layout.writeMap), layout.ramTarget);
        const std::size_t other = out->jccForward(Cond::NE);
        out->storeByte(at(kRam, Reg::Rcx, 0), src);
        out->cmpByteMemImm(at(kCtx, Reg::Rcx, kMark), 0);
        Address written;
        written.kind = Address::Dynamic;
        stub(out->jccForward(Cond::NE), StubKind::CodeWrite, index, next, written);
        const std::size_t done = out->jmpForward();
        out->bind(other);
        writeThroughMemory(src, index, next);
        out->bind(done);
    }

    // The store at the address in ecx through the memory's own path.
    void writeThroughMemory(Reg src, unsigned index, std::uint32_t next) {
        out->mov(Reg::Rdx, src);
        out->mov(Reg::Rsi, Reg::Rcx);
        callHelper(reinterpret_cast<const void*>(&helperWrite));
        out->test(Reg::Rax, Reg::Rax);
        stub(out->jccForward(Cond::NE), StubKind::CodeWriteKnown, index, next);
    }

    // The operand of a reading instruction, into eax.
    void operand(const Decoded& d, unsigned index) {
        if (d.instruction.mode == Mode::Imm) {
            if (d.live)
                liveByte(Reg::Rax, d);
            else
                out->movImm(Reg::Rax, operandByte(d));
            return;
        }
        read(address(d, index), Reg::Rax);
    }

    void setNz(Reg r) { out->mov(kNz, r); }

    // An immediate operand known at translation.
    static bool staticImmediate(const Decoded& d) { return d.instruction.mode == Mode::Imm && !d.live; }

    // --- stack -------------------------------------------------------------------

    // Pushes src (not ecx) through SP; the mark check comes after SP moved.
    void push(Reg src, unsigned index, std::uint32_t next) {
        out->mov(Reg::Rcx, kSp);
        out->storeByte(at(kRam, Reg::Rcx, 0), src);
        out->lea(kSp, at(Reg::Rcx, -1));
        out->zeroExtendWord(kSp, kSp);
        out->cmpByteMemImm(at(kCtx, Reg::Rcx, kMark), 0);
        Address a;
        a.kind = Address::Dynamic;
        stub(out->jccForward(Cond::NE), StubKind::CodeWrite, index, next, a);
    }

    void pull(Reg dst) {
        out->lea(kSp, at(kSp, 1));
        out->zeroExtendWord(kSp, kSp);
        out->loadByte(dst, at(kRam, kSp, 0));
    }

    // The return of RTS, RTI and BRK: pc from the two bytes above SP.
    void returnFromSubroutine(unsigned index) {
        // (Inside a cold path, as for a JMP into ROM, the general way.)
        if (out != &hotCode) {
            returnAtPageEdge(index);
            return;
        }
        // With SP at $01FD or below both bytes are one word of page 1 and
        // SP stays in the page; the rest goes the general way.
        out->lea(Reg::Rdx, at(kSp, -0x100));
        out->aluImm(Alu::Cmp, Reg::Rdx, 0xFD);
        coldPath(Cond::A, [this, index] { returnAtPageEdge(index); });
        out->loadWord(Reg::Rax, at(kRam, kSp, 1));
        out->aluImm(Alu::Add, kSp, 2);
        out->aluImm(Alu::Add, Reg::Rax, 1);
        chainDynamic();
    }
    void returnAtPageEdge(unsigned index) {
        out->lea(Reg::Rcx, at(kSp, 1));
        out->zeroExtendWord(Reg::Rcx, Reg::Rcx);
        out->loadByte(Reg::Rax, at(kRam, Reg::Rcx, 0));
        out->lea(Reg::Rcx, at(kSp, 2));
        out->zeroExtendWord(Reg::Rcx, Reg::Rcx);
        out->loadByte(Reg::Rdx, at(kRam, Reg::Rcx, 0));
        out->shlImm(Reg::Rdx, 8);
        out->alu(Alu::Or, Reg::Rax, Reg::Rdx);
        out->aluImm(Alu::Add, Reg::Rax, 1);
        out->mov(kSp, Reg::Rcx);
        stackCheck(index, StubKind::StackEndDynamic, 0);
        chainDynamic();
    }

    // Leaves the call when SP is outside page 1.
    void stackCheck(unsigned index, StubKind kind, std::uint32_t pc) {
        out->lea(Reg::Rdx, at(kSp, -0x100));
        out->aluImm(Alu::Cmp, Reg::Rdx, 0x100);
        stub(out->jccForward(Cond::AE), kind, index, pc);
    }

    // A JSR or JMP into a mapped ROM area returns at once. A JMP does that
    // here (a player's JMP $EA31 at the end of its call); a JSR, which has
    // pushed first, is interpreted.
    void romCheck(std::uint32_t target, unsigned index) {
        if (target < 0xA000) return;
        out->cmpByteMemImm(at(kCtx, kRomPage + static_cast<std::int32_t>(target >> 12)), 0);
        inRom(index);
    }
    void romCheckDynamic(Reg target, unsigned index) {
        out->aluImm(Alu::Cmp, target, 0xA000);
        const std::size_t low = out->jccForward(Cond::B);
        out->mov(Reg::Rdx, target);
        out->shrImm(Reg::Rdx, 12);
        out->cmpByteMemImm(at(kCtx, Reg::Rdx, kRomPage), 0);
        inRom(index);
        out->bind(low);
    }
    void inRom(unsigned index) {
        if (instructions[index].instruction.op == Op::JMP)
            coldPath(Cond::NE, [this, index] { returnFromSubroutine(index); });
        else
            stub(out->jccForward(Cond::NE), StubKind::Before, index);
    }

    // --- instructions ------------------------------------------------------------

    Reg registerOf(Op op) const {
        using enum Op;
        switch (op) {
        case LDX:
        case STX:
        case CPX: return kX;
        case LDY:
        case STY:
        case CPY: return kY;
        default: return kA;
        }
    }

    void modifyValue(Op op) {
        using enum Op;
        switch (op) {
        case ASL:
            out->mov(kC, Reg::Rax);
            out->shrImm(kC, 7);
            out->shlImm(Reg::Rax, 1);
            out->zeroExtendByte(Reg::Rax, Reg::Rax);
            break;
        case LSR:
            out->mov(kC, Reg::Rax);
            out->aluImm(Alu::And, kC, 1);
            out->shrImm(Reg::Rax, 1);
            break;
        case ROL:
            out->mov(Reg::Rdx, Reg::Rax);
            out->shlImm(Reg::Rax, 1);
            out->alu(Alu::Or, Reg::Rax, kC);
            out->zeroExtendByte(Reg::Rax, Reg::Rax);
            out->shrImm(Reg::Rdx, 7);
            out->mov(kC, Reg::Rdx);
            break;
        case ROR:
            out->mov(Reg::Rdx, Reg::Rax);
            out->shrImm(Reg::Rax, 1);
            out->shlImm(kC, 7);
            out->alu(Alu::Or, Reg::Rax, kC);
            out->aluImm(Alu::And, Reg::Rdx, 1);
            out->mov(kC, Reg::Rdx);
            break;
        case INC:
            out->aluImm(Alu::Add, Reg::Rax, 1);
            out->zeroExtendByte(Reg::Rax, Reg::Rax);
            break;
        default:  // DEC
            out->aluImm(Alu::Sub, Reg::Rax, 1);
            out->zeroExtendByte(Reg::Rax, Reg::Rax);
            break;
        }
        setNz(Reg::Rax);
    }

    // V from the host's overflow flag.
    void overflowFromHost() {
        out->setcc(Cond::O, Reg::Rdx);
        out->zeroExtendByte(Reg::Rdx, Reg::Rdx);
        out->shlImm(Reg::Rdx, 6);
        out->aluImm(Alu::And, kVdib, ~std::int32_t{0x40});
        out->alu(Alu::Or, kVdib, Reg::Rdx);
    }

    void branch(const Decoded& d) {
        using enum Op;
        const std::uint32_t offsetAt = d.address + 1;
        const auto offset = static_cast<std::int8_t>(ram[offsetAt]);
        const std::uint32_t target =
            (static_cast<std::uint32_t>(static_cast<std::int32_t>(offsetAt) + offset) & 0xFFFF) + 1;
        const std::uint32_t next = d.address + 2;
        Cond taken = Cond::NE;
        switch (d.instruction.op) {
        case BPL:
            out->testImm(kNz, 0x180);
            taken = Cond::E;
            break;
        case BMI:
            out->testImm(kNz, 0x180);
            taken = Cond::NE;
            break;
        case BNE:
            out->testImm(kNz, 0xFF);
            taken = Cond::NE;
            break;
        case BEQ:
            out->testImm(kNz, 0xFF);
            taken = Cond::E;
            break;
        case BCC:
            out->test(kC, kC);
            taken = Cond::E;
            break;
        case BCS:
            out->test(kC, kC);
            taken = Cond::NE;
            break;
        case BVC:
            out->testImm(kVdib, 0x40);
            taken = Cond::E;
            break;
        default:
            out->testImm(kVdib, 0x40);
            taken = Cond::NE;
            break;  // BVS
        }
        if (target < 0xFFFE) {
            // The host branch itself is linked to the target's block.
            linkedJump(out->jccForward(taken), target);
            chain(next);
            return;
        }
        const std::size_t jump = out->jccForward(taken);
        chain(next);
        out->bind(jump);
        chain(target);
    }

    void instruction(const Decoded& d, unsigned index) {
        using enum Op;
        const Op op = d.instruction.op;
        const Mode mode = d.instruction.mode;
        const std::uint32_t next = d.address + d.length;
        switch (op) {
        case LDA:
        case LDX:
        case LDY: {
            const Reg r = registerOf(op);
            if (mode == Mode::Imm) {
                if (d.live)
                    liveByte(r, d);
                else
                    out->movImm(r, operandByte(d));
            } else {
                read(address(d, index), r);
            }
            setNz(r);
            break;
        }
        case STA:
        case STX:
        case STY: write(address(d, index), registerOf(op), index, next); break;
        case TAX:
        case TAY:
        case TXA:
        case TYA: {
            const Reg dst = op == TAX ? kX : op == TAY ? kY : kA;
            out->mov(dst, op == TXA ? kX : op == TYA ? kY : kA);
            setNz(dst);
            break;
        }
        case TSX:
            out->zeroExtendByte(kX, kSp);
            setNz(kX);
            break;
        case TXS: out->lea(kSp, at(kX, 0x100)); break;
        case INX:
        case INY:
        case DEX:
        case DEY: {
            const Reg r = op == INX || op == DEX ? kX : kY;
            out->aluImm(op == INX || op == INY ? Alu::Add : Alu::Sub, r, 1);
            out->zeroExtendByte(r, r);
            setNz(r);
            break;
        }
        case ORA:
        case AND:
        case EOR: {
            const Alu alu = op == ORA ? Alu::Or : op == AND ? Alu::And : Alu::Xor;
            if (staticImmediate(d)) {
                out->aluImm(alu, kA, static_cast<std::int32_t>(operandByte(d)));
            } else {
                operand(d, index);
                out->alu(alu, kA, Reg::Rax);
            }
            setNz(kA);
            break;
        }
        case ADC:
        case SBC:
            // Decimal mode is interpreted; the check comes before the
            // operand is read (an I/O read has effects).
            out->testImm(kVdib, 0x08);
            stub(out->jccForward(Cond::NE), StubKind::Before, index);
            if (!staticImmediate(d)) operand(d, index);
            out->btImm(kC, 0);
            if (op == SBC) out->cmc();
            if (staticImmediate(d))
                out->alu8Imm(op == ADC ? Alu::Adc : Alu::Sbb, kA, static_cast<std::uint8_t>(operandByte(d)));
            else
                out->alu8(op == ADC ? Alu::Adc : Alu::Sbb, kA, Reg::Rax);
            out->setcc(op == ADC ? Cond::B : Cond::AE, kC);
            overflowFromHost();
            setNz(kA);
            break;
        case CMP:
        case CPX:
        case CPY: {
            const Reg r = registerOf(op);
            if (staticImmediate(d)) {
                const auto m = static_cast<std::uint8_t>(operandByte(d));
                out->alu8Imm(Alu::Cmp, r, m);
                out->setcc(Cond::AE, kC);
                out->lea(kNz, at(r, -static_cast<std::int32_t>(m)));
            } else {
                operand(d, index);
                out->alu8(Alu::Cmp, r, Reg::Rax);
                out->setcc(Cond::AE, kC);
                out->mov(kNz, r);
                out->alu(Alu::Sub, kNz, Reg::Rax);
            }
            out->zeroExtendByte(kNz, kNz);
            break;
        }
        case BIT:
            operand(d, index);
            out->mov(Reg::Rdx, Reg::Rax);
            out->aluImm(Alu::And, Reg::Rdx, 0x80);
            out->shlImm(Reg::Rdx, 1);
            out->test(kA, Reg::Rax);
            out->setcc(Cond::NE, Reg::Rcx);
            out->zeroExtendByte(Reg::Rcx, Reg::Rcx);
            out->alu(Alu::Or, Reg::Rdx, Reg::Rcx);
            out->mov(kNz, Reg::Rdx);
            out->aluImm(Alu::And, Reg::Rax, 0x40);
            out->aluImm(Alu::And, kVdib, ~std::int32_t{0x40});
            out->alu(Alu::Or, kVdib, Reg::Rax);
            break;
        case ASL:
        case LSR:
        case ROL:
        case ROR:
        case INC:
        case DEC:
            if (mode == Mode::Acc) {
                out->mov(Reg::Rax, kA);
                modifyValue(op);
                out->mov(kA, Reg::Rax);
            } else {
                Address a = address(d, index);
                if (a.kind == Address::Indexed && !(a.value >= 0x0100 && a.value + 0xFF < 0xA000)) toDynamic(a);
                read(a, Reg::Rax);
                modifyValue(op);
                write(a, Reg::Rax, index, next);
            }
            break;
        case CLC: out->alu(Alu::Xor, kC, kC); break;
        case SEC: out->movImm(kC, 1); break;
        case CLV: out->aluImm(Alu::And, kVdib, ~std::int32_t{0x40}); break;
        case CLD: out->aluImm(Alu::And, kVdib, ~std::int32_t{0x08}); break;
        case SED: out->aluImm(Alu::Or, kVdib, 0x08); break;
        case CLI: out->aluImm(Alu::And, kVdib, ~std::int32_t{0x04}); break;
        case SEI: out->aluImm(Alu::Or, kVdib, 0x04); break;
        case PHA: push(kA, index, next); break;
        case PHP:
            // P as the interpreter packs it (B as kept in a routine call).
            out->alu(Alu::Xor, Reg::Rax, Reg::Rax);
            out->testImm(kNz, 0x180);
            out->setcc(Cond::NE, Reg::Rax);
            out->shlImm(Reg::Rax, 7);
            out->aluImm(Alu::Or, Reg::Rax, 0x20);
            out->alu(Alu::Or, Reg::Rax, kVdib);
            out->alu(Alu::Or, Reg::Rax, kC);
            out->alu(Alu::Xor, Reg::Rdx, Reg::Rdx);
            out->testImm(kNz, 0xFF);
            out->setcc(Cond::E, Reg::Rdx);
            out->shlImm(Reg::Rdx, 1);
            out->alu(Alu::Or, Reg::Rax, Reg::Rdx);
            push(Reg::Rax, index, next);
            break;
        case PLA:
            pull(kA);
            setNz(kA);
            break;
        case PLP:
            pull(Reg::Rax);
            out->aluImm(Alu::Or, Reg::Rax, 0x20);
            out->mov(Reg::Rdx, Reg::Rax);
            out->aluImm(Alu::And, Reg::Rdx, 0x80);
            out->shlImm(Reg::Rdx, 1);
            out->mov(Reg::Rcx, Reg::Rax);
            out->shrImm(Reg::Rcx, 1);
            out->aluImm(Alu::And, Reg::Rcx, 1);
            out->aluImm(Alu::Xor, Reg::Rcx, 1);
            out->alu(Alu::Or, Reg::Rdx, Reg::Rcx);
            out->mov(kNz, Reg::Rdx);
            out->mov(kC, Reg::Rax);
            out->aluImm(Alu::And, kC, 1);
            out->mov(kVdib, Reg::Rax);
            out->aluImm(Alu::And, kVdib, 0x5C);
            break;
        case JMP:
            if (d.instruction.mode == Mode::Ind) {
                // The NMOS chip does not carry into the vector's high byte.
                const std::uint32_t vector = operandWord(d);
                Address low;
                low.value = vector;
                Address high;
                high.value = (vector & 0xFF00) | ((vector + 1) & 0xFF);
                read(low, Reg::Rax);
                out->mov(Reg::Rcx, Reg::Rax);
                read(high, Reg::Rax);
                out->shlImm(Reg::Rax, 8);
                out->alu(Alu::Or, Reg::Rax, Reg::Rcx);
                romCheckDynamic(Reg::Rax, index);
                chainDynamic();
            } else if (d.live) {
                liveWord(Reg::Rax, d);
                romCheckDynamic(Reg::Rax, index);
                chainDynamic();
            } else {
                romCheck(operandWord(d), index);
                chain(operandWord(d));
            }
            break;
        case JSR: {
            if (d.live) {
                liveWord(Reg::Rsi, d);
                romCheckDynamic(Reg::Rsi, index);
            } else {
                romCheck(operandWord(d), index);
            }
            const std::uint32_t target = d.live ? 0x10000u : operandWord(d);
            // With SP at $0102 or above both pushes are one word of page 1
            // and SP stays in the page; the rest goes the general way.
            out->lea(Reg::Rdx, at(kSp, -0x102));
            out->aluImm(Alu::Cmp, Reg::Rdx, 0xFD);
            const std::size_t edge = coldPath(Cond::A, [this, d, index, target] { callAtPageEdge(d, index, target); });
            // The pushed address is that of the JSR's last byte.
            out->storeWordImm(at(kRam, kSp, -1), static_cast<std::uint16_t>(d.address + 2));
            out->aluImm(Alu::Sub, kSp, 2);
            out->cmpWordMemImm(at(kCtx, kSp, kMark + 1), 0);
            Address unknown;
            unknown.kind = Address::Dynamic;
            stub(out->jccForward(Cond::NE), d.live ? StubKind::Lookup : StubKind::CodeWrite, index, target, unknown);
            resumeAfter(edge);
            if (d.live) {
                out->mov(Reg::Rax, Reg::Rsi);
                chainDynamic();
            } else {
                chain(target);
            }
            break;
        }
        case RTS:
        case RTI: returnFromSubroutine(index); break;
        case BRK:
            out->aluImm(Alu::Or, kVdib, 0x14);
            returnFromSubroutine(index);
            break;
        case NOP: break;
        default:
            if (isBranch(op)) branch(d);
            break;
        }
    }

    // The pushes of a JSR one byte at a time, SP wrapping in 16 bits, and
    // the stack check after them.
    void callAtPageEdge(const Decoded& d, unsigned index, std::uint32_t target) {
        const std::uint32_t last = d.address + 2;
        out->mov(Reg::Rcx, kSp);
        out->storeByteImm(at(kRam, Reg::Rcx, 0), static_cast<std::uint8_t>(last >> 8));
        out->lea(Reg::Rdx, at(Reg::Rcx, -1));
        out->zeroExtendWord(Reg::Rdx, Reg::Rdx);
        out->storeByteImm(at(kRam, Reg::Rdx, 0), static_cast<std::uint8_t>(last));
        out->lea(kSp, at(Reg::Rcx, -2));
        out->zeroExtendWord(kSp, kSp);
        if (d.live) {
            out->mov(Reg::Rax, Reg::Rsi);
            stackCheckKeepingEcxEdx(index, StubKind::StackEndDynamic, 0);
        } else {
            stackCheckKeepingEcxEdx(index, StubKind::StackEndStatic, target);
        }
        Address unknown;
        unknown.kind = Address::Dynamic;
        out->cmpByteMemImm(at(kCtx, Reg::Rcx, kMark), 0);
        stub(out->jccForward(Cond::NE), d.live ? StubKind::Lookup : StubKind::CodeWrite, index, target, unknown);
        out->cmpByteMemImm(at(kCtx, Reg::Rdx, kMark), 0);
        stub(out->jccForward(Cond::NE), d.live ? StubKind::Lookup : StubKind::CodeWrite, index, target, unknown);
    }

    // The stack check of JSR, which must keep ecx and edx (the pushed
    // addresses) for the mark checks after it.
    void stackCheckKeepingEcxEdx(unsigned index, StubKind kind, std::uint32_t pc) {
        out->lea(Reg::Rdi, at(kSp, -0x100));
        out->aluImm(Alu::Cmp, Reg::Rdi, 0x100);
        stub(out->jccForward(Cond::AE), kind, index, pc);
    }

    void emitStubs() {
        const unsigned n = count();
        for (const Stub& s : stubs) {
            out->bind(s.displacement);
            switch (s.kind) {
            case StubKind::Before: {
                const unsigned undone = n - s.index;
                if (undone != 0) out->aluImm(Alu::Add, kRemainingReg, static_cast<std::int32_t>(undone));
                out->store32Imm(at(kCtx, kPc), instructions[s.index].address);
                out->movImm(Reg::Rax, kStep);
                out->jmp(exitOffset);
                break;
            }
            case StubKind::CodeWrite:
            case StubKind::CodeWriteKnown:
            case StubKind::Lookup: {
                const bool jsr = instructions[s.index].instruction.op == Op::JSR;
                if (s.kind == StubKind::CodeWrite && jsr) {
                    out->store32Imm(at(kCtx, kCodeWriteAddress), ~0u);
                } else if (s.kind == StubKind::CodeWrite) {
                    // A store of the byte that was there changes nothing.
                    const Address& a = s.address;
                    if (a.kind == Address::Static)
                        out->movImm(Reg::Rsi, a.value);
                    else if (a.kind == Address::Indexed)
                        out->lea(Reg::Rsi, at(a.index, static_cast<std::int32_t>(a.value)));
                    else
                        out->mov(Reg::Rsi, Reg::Rcx);
                    // (A player that sets a patched operand to the value it
                    // has, frame after frame, comes here often: no call.)
                    out->loadByte(Reg::Rax, at(kRam, Reg::Rsi, 0));
                    out->alu8Mem(Alu::Cmp, at(kCtx, Reg::Rsi, kShadow), Reg::Rax);
                    out->jcc(Cond::E, s.resume);
                    out->store32(at(kCtx, kCodeWriteAddress), Reg::Rsi);
                } else if (s.kind == StubKind::Lookup) {
                    out->store32Imm(at(kCtx, kCodeWriteAddress), ~0u);
                }
                const unsigned undone = n - s.index - 1;
                if (undone != 0) out->aluImm(Alu::Add, kRemainingReg, static_cast<std::int32_t>(undone));
                if (s.kind == StubKind::Lookup) {
                    // A JSR with a live target: the target is in esi.
                    out->store32(at(kCtx, kPc), Reg::Rsi);
                } else {
                    out->store32Imm(at(kCtx, kPc), s.pc);
                }
                out->movImm(Reg::Rax, kCodeWrite);
                out->jmp(exitOffset);
                break;
            }
            case StubKind::StackEndStatic:
                out->store32Imm(at(kCtx, kPc), s.pc);
                out->movImm(Reg::Rax, kStackEnd);
                out->jmp(exitOffset);
                break;
            case StubKind::StackEndDynamic:
                out->store32(at(kCtx, kPc), Reg::Rax);
                out->movImm(Reg::Rax, kStackEnd);
                out->jmp(exitOffset);
                break;
            }
        }
    }

    // Decodes and translates the block at `start`; false when its first
    // instruction is not translated.
    bool compile(std::uint32_t start, const std::vector<std::uint8_t>& liveOperand,
                 const std::vector<std::uint8_t>& opcodeRewrites) {
        std::uint32_t pc = start;
        while (instructions.size() < RoutineTranslator::kMaxBlockInstructions) {
            const std::uint8_t opcode = ram[pc];
            const Instruction& instruction = kOpcodeMap[opcode];
            const unsigned length = 1 + operandLength(instruction.mode);
            // The interpreter's checks at $FFFE and above stay with it.
            if (pc + length >= 0xFFFE) break;
            const bool live = liveOperand[pc] != 0 && length > 1;
            if (!translatable(instruction, ram, pc, live)) break;
            if (opcodeRewrites[pc] >= RoutineTranslator::kOpcodeRewritesBeforeInterpreting) break;
            instructions.push_back(Decoded{pc, opcode, instruction, length, live});
            pc += length;
            if (endsBlock(instruction.op)) break;
        }
        if (instructions.empty()) return false;

        const unsigned n = count();
        // Enough instructions left for the whole block, else interpreted.
        out->aluImm(Alu::Sub, kRemainingReg, static_cast<std::int32_t>(n));
        const std::size_t fewLeft = out->jccForward(Cond::BE);
        for (unsigned i = 0; i < n; ++i) instruction(instructions[i], i);
        if (!endsBlock(instructions.back().instruction.op)) chain(pc);
        emitCold();
        out->bind(fewLeft);
        out->aluImm(Alu::Add, kRemainingReg, static_cast<std::int32_t>(n));
        out->store32Imm(at(kCtx, kPc), start);
        out->movImm(Reg::Rax, kStep);
        out->jmp(exitOffset);
        emitStubs();
        return true;
    }
};

bool RoutineTranslator::available() { return RESONOTE_TRANSLATOR_HOST != 0; }

RoutineTranslator::RoutineTranslator(C64Memory& memory)
    : memory_(memory),
      code_(std::make_unique<CodeBuffer>(kCodeBufferSize)),
      context_(std::make_unique<TranslatorContext>()),
      blockAt_(0x10000, -1),
      liveOperand_(0x10000, 0),
      opcodeRewrites_(0x10000, 0) {
    context_->memory = &memory_;
    context_->ram = memory_.bus().ram();
    seenGeneration_ = memory_.ramGeneration() - 1;
    if (!available() || !code_->ok()) return;
    emitStubs();
    for (auto& entry : context_->entry) entry = missStub_;
}

RoutineTranslator::~RoutineTranslator() = default;

bool RoutineTranslator::ok() const { return available() && code_->ok() && enterStub_ != nullptr; }

void RoutineTranslator::emitStubs() {
    X86Assembler as(code_->writable(), code_->size(), 0);
    // enter(context, code): saves the registers the ABI keeps, loads the
    // 6510 state and jumps to the code.
    const std::size_t enter = as.size();
    for (Reg r : {Reg::Rbx, Reg::Rbp, Reg::R12, Reg::R13, Reg::R14, Reg::R15}) as.push(r);
    as.addRsp(-8);  // 16-byte stack alignment at the helper calls
    as.mov64(kCtx, Reg::Rdi);
    as.load64(kRam, at(kCtx, kRamField));
    as.load32(kA, at(kCtx, kAField));
    as.load32(kX, at(kCtx, kXField));
    as.load32(kY, at(kCtx, kYField));
    as.load32(kNz, at(kCtx, kNzField));
    as.load32(kC, at(kCtx, kCField));
    as.load32(kSp, at(kCtx, kSpField));
    as.load32(kVdib, at(kCtx, kVdibField));
    as.load32(kRemainingReg, at(kCtx, kRemaining));
    as.jmpReg(Reg::Rsi);
    // exit, with the exit code in eax.
    exitOffset_ = as.size();
    as.store32(at(kCtx, kAField), kA);
    as.store32(at(kCtx, kXField), kX);
    as.store32(at(kCtx, kYField), kY);
    as.store32(at(kCtx, kNzField), kNz);
    as.store32(at(kCtx, kCField), kC);
    as.store32(at(kCtx, kSpField), kSp);
    as.store32(at(kCtx, kVdibField), kVdib);
    as.store32(at(kCtx, kRemaining), kRemainingReg);
    as.addRsp(8);
    for (Reg r : {Reg::R15, Reg::R14, Reg::R13, Reg::R12, Reg::Rbp, Reg::Rbx}) as.pop(r);
    as.ret();
    const std::size_t miss = as.size();
    as.store32(at(kCtx, kPc), Reg::Rax);
    as.movImm(Reg::Rax, kLookup);
    as.jmp(exitOffset_);
    const std::size_t step = as.size();
    as.store32(at(kCtx, kPc), Reg::Rax);
    as.movImm(Reg::Rax, kStep);
    as.jmp(exitOffset_);
    if (as.overflowed()) return;
    stubsEnd_ = codeSize_ = (as.size() + 63) & ~std::size_t{63};
    coldStart_ = coldSize_ = code_->size() / 2;
    enterStub_ = code_->executable() + enter;
    missStub_ = code_->executable() + miss;
    stepStub_ = code_->executable() + step;
}

void RoutineTranslator::flush() {
    ++stats_.flushes;
    for (auto& entry : context_->entry) entry = missStub_;
    std::fill(blockAt_.begin(), blockAt_.end(), -1);
    std::memset(context_->mark, 0, sizeof context_->mark);
    blocks_.clear();
    blocksByStart_.clear();
    pendingLinks_.clear();
    ranges_.clear();
    rangesDirty_ = false;
    codeSize_ = stubsEnd_;
    coldSize_ = coldStart_;
    stats_.translatedInstructions = 0;
}

void RoutineTranslator::patchJump(std::size_t site, std::size_t destination) {
    const auto displacement =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(destination) - static_cast<std::int64_t>(site + 4));
    std::memcpy(code_->writable() + site, &displacement, sizeof displacement);
}

void RoutineTranslator::linkPending(std::int32_t index) {
    Block& block = blocks_[static_cast<std::size_t>(index)];
    const auto found = pendingLinks_.find(block.start);
    if (found == pendingLinks_.end()) return;
    const auto destination = static_cast<std::size_t>(block.code - code_->executable());
    for (const LinkSite& site : found->second) {
        patchJump(site.site, destination);
        block.incoming.push_back(site);
    }
    pendingLinks_.erase(found);
}

void RoutineTranslator::unlink(Block& block) {
    if (block.incoming.empty()) return;
    std::vector<LinkSite>& pending = pendingLinks_[block.start];
    for (const LinkSite& site : block.incoming) {
        patchJump(site.site, site.fallback);
        pending.push_back(site);
    }
    block.incoming.clear();
}

void RoutineTranslator::markBlock(const Block& block, int change) {
    std::uint8_t* mark = context_->mark;
    for (std::size_t i = 0; i < block.instructions.size(); ++i) {
        const std::uint32_t at = block.instructions[i];
        const unsigned marked = block.live[i] != 0 ? 1u : block.lengths[i];
        for (unsigned b = 0; b < marked; ++b) mark[at + b] = static_cast<std::uint8_t>(mark[at + b] + change);
    }
    if (change > 0) std::memcpy(context_->shadow + block.start, block.bytes.data(), block.bytes.size());
}

bool RoutineTranslator::revive(std::uint16_t address) {
    const auto found = blocksByStart_.find(address);
    if (found == blocksByStart_.end()) return false;
    const std::uint8_t* ram = memory_.bus().ram();
    for (const std::int32_t index : found->second) {
        Block& block = blocks_[static_cast<std::size_t>(index)];
        if (block.alive || std::memcmp(ram + block.start, block.bytes.data(), block.bytes.size()) != 0) continue;
        // Translated as it would be now: the same live operands, and no
        // instruction that is interpreted by now.
        bool sameForm = true;
        for (std::size_t i = 0; i < block.instructions.size(); ++i) {
            const std::uint16_t at = block.instructions[i];
            if (block.live[i] != (block.lengths[i] > 1 && liveOperand_[at] != 0) ||
                opcodeRewrites_[at] >= kOpcodeRewritesBeforeInterpreting)
                sameForm = false;
        }
        if (!sameForm) continue;
        block.alive = true;
        markBlock(block, +1);
        blockAt_[address] = index;
        context_->entry[address] = block.code;
        linkPending(index);
        rangesDirty_ = true;
        ++stats_.revivedBlocks;
        return true;
    }
    return false;
}

bool RoutineTranslator::translate(std::uint16_t address) {
    if (revive(address)) return true;
    constexpr std::size_t kBlockRoom = 64 * 1024;  // far more than one block needs
    if (codeSize_ + kBlockRoom > coldStart_ || coldSize_ + kBlockRoom > code_->size() || blocks_.size() >= kMaxBlocks)
        flush();
    X86Assembler as(code_->writable(), coldStart_, codeSize_);
    X86Assembler cold(code_->writable(), code_->size(), coldSize_);
    const std::uint8_t* ram = memory_.bus().ram();
    BlockCompiler compiler{*context_, as, cold, &as, ram, exitOffset_, memory_.bus().layout(), {}, {}, {}, {}};
    if (!compiler.compile(address, liveOperand_, opcodeRewrites_) || as.overflowed() || cold.overflowed()) {
        blockAt_[address] = -2;
        context_->entry[address] = stepStub_;
        return false;
    }
    Block block;
    block.start = address;
    for (const auto& d : compiler.instructions) {
        block.instructions.push_back(static_cast<std::uint16_t>(d.address));
        block.lengths.push_back(static_cast<std::uint8_t>(d.length));
        block.live.push_back(d.live ? 1 : 0);
        block.end = d.address + d.length;
    }
    block.bytes.assign(ram + block.start, ram + block.end);
    block.code = code_->executable() + codeSize_;
    markBlock(block, +1);
    const auto index = static_cast<std::int32_t>(blocks_.size());
    blockAt_[address] = index;
    blocksByStart_[address].push_back(index);
    context_->entry[address] = block.code;
    blocks_.push_back(std::move(block));
    for (const auto& link : compiler.links)
        pendingLinks_[static_cast<std::uint16_t>(link.target)].push_back(LinkSite{link.site, link.fallback});
    linkPending(index);
    for (const auto& link : compiler.links) {
        const std::int32_t target = blockAt_[link.target];
        if (target >= 0 && target != index) linkPending(target);
    }
    // Blocks are packed, not aligned: after a song switch their code comes
    // from far caches, and the fewer lines it takes the sooner it runs.
    codeSize_ = as.size();
    coldSize_ = cold.size();
    stats_.codeBytes = codeSize_ - stubsEnd_;
    stats_.translatedInstructions += compiler.instructions.size();
    rangesDirty_ = true;
    ++stats_.blocksTranslated;
    return true;
}

void RoutineTranslator::invalidateAt(std::uint16_t address, bool makeOperandLive) {
    bool opcodeRewritten = false;
    for (Block& block : blocks_) {
        if (!block.alive || address < block.start || address >= block.end) continue;
        block.alive = false;
        markBlock(block, -1);
        unlink(block);
        ++stats_.invalidatedBlocks;
        blockAt_[block.start] = -1;
        context_->entry[block.start] = missStub_;
        if (makeOperandLive) {
            // The instruction holding the byte: the last one starting at or before it.
            std::uint16_t holder = block.instructions.front();
            for (std::uint16_t i : block.instructions)
                if (i <= address) holder = i;
            if (holder == address) {
                ++stats_.opcodeWrites;
                opcodeRewritten = true;
            }
            if (holder < address && liveOperand_[holder] == 0) {
                liveOperand_[holder] = 1;
                ++stats_.liveOperands;
            }
        }
    }
    if (opcodeRewritten && opcodeRewrites_[address] < kOpcodeRewritesBeforeInterpreting &&
        ++opcodeRewrites_[address] == kOpcodeRewritesBeforeInterpreting)
        ++stats_.interpretedOpcodes;
    // An address that is not an instruction start may also have been
    // stepped: it is tried again.
    if (blockAt_[address] == -2) {
        blockAt_[address] = -1;
        context_->entry[address] = missStub_;
    }
    rangesDirty_ = true;
}

void RoutineTranslator::checkTranslatedBytes() {
    if (rangesDirty_) {
        ranges_.clear();
        for (const Block& block : blocks_) {
            if (!block.alive) continue;
            for (std::size_t i = 0; i < block.instructions.size(); ++i) {
                const std::uint32_t at = block.instructions[i];
                ranges_.push_back(Range{at, at + (block.live[i] != 0 ? 1u : block.lengths[i])});
            }
        }
        std::sort(ranges_.begin(), ranges_.end(), [](const Range& l, const Range& r) { return l.start < r.start; });
        std::size_t merged = 0;
        for (const Range& r : ranges_) {
            if (merged > 0 && r.start <= ranges_[merged - 1].end) {
                ranges_[merged - 1].end = std::max(ranges_[merged - 1].end, r.end);
            } else {
                ranges_[merged++] = r;
            }
        }
        ranges_.resize(merged);
        rangesDirty_ = false;
    }
    const std::uint8_t* ram = memory_.bus().ram();
    const std::uint8_t* shadow = context_->shadow;
    std::vector<std::uint16_t> changed;
    for (const Range& r : ranges_) {
        if (std::memcmp(ram + r.start, shadow + r.start, r.end - r.start) == 0) continue;
        for (std::uint32_t b = r.start; b < r.end; ++b)
            if (ram[b] != shadow[b]) changed.push_back(static_cast<std::uint16_t>(b));
    }
    if (changed.empty()) return;
    ++stats_.outsideChanges;
    for (std::uint16_t b : changed)
        if (context_->mark[b] != 0) invalidateAt(b, false);
}

void RoutineTranslator::refreshBanking() { refreshRomPages(*context_); }

bool RoutineTranslator::changedCode(std::uint16_t address) const {
    return context_->mark[address] != 0 && memory_.bus().ram()[address] != context_->shadow[address];
}

void RoutineTranslator::afterStep(const RoutineWriteLog& log) {
    ++stats_.steppedInstructions;
    for (unsigned i = 0; i < log.count && i < 4; ++i)
        if (changedCode(log.address[i])) invalidateAt(log.address[i], true);
    refreshBanking();
}

RoutineResult RoutineTranslator::run(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x,
                                     std::uint8_t y, std::uint32_t limit, RoutineState& final) {
    std::uint8_t* ram = memory_.bus().ram();
    ram[1] = port;
    memory_.updateBanking();
    // No refresh of the wrap bytes here: translated code never reaches
    // $FFFE, and stepRoutine refreshes them before running there.
    memory_.writeFlags().clearGateFlags();
    refreshBanking();
    // The port byte is RAM too, and random code may run there.
    if (changedCode(1)) invalidateAt(1, false);
    if (memory_.ramGeneration() != seenGeneration_) {
        seenGeneration_ = memory_.ramGeneration();
        checkTranslatedBytes();
    }

    RoutineState& s = context_->regs;
    s = RoutineState{};
    s.pc = address;
    s.a = a;
    s.x = x;
    s.y = y;
    s.remaining = limit;

#if RESONOTE_TRANSLATOR_HOST
    using Enter = std::uint32_t (*)(TranslatorContext*, const void*);
    const auto enter = reinterpret_cast<Enter>(reinterpret_cast<std::uintptr_t>(enterStub_));
#endif
    std::optional<RoutineEnd> end;
    RoutineWriteLog log;
    for (;;) {
        if (s.pc > 0xFFFF) {
            end = RoutineEnd::EndOfMemory;
            break;
        }
        bool step = s.pc >= 0xFFFE || s.remaining <= kMaxBlockInstructions;
        if (!step) {
            std::int32_t block = blockAt_[s.pc];
            if (block == -1) {
                translate(static_cast<std::uint16_t>(s.pc));
                block = blockAt_[s.pc];
            }
            step = block < 0;
        }
        if (!step) {
#if RESONOTE_TRANSLATOR_HOST
            const std::uint32_t code = enter(context_.get(), context_->entry[s.pc]);
#else
            const std::uint32_t code = kStep;
#endif
            if (code == kLookup) continue;
            if (code == kStackEnd) {
                // A JSR that overflowed the stack left before its pushes
                // were checked against translated code.
                for (std::uint32_t k = 1; k <= 2; ++k) {
                    const auto pushed = static_cast<std::uint16_t>(s.sp + k);
                    if (changedCode(pushed)) invalidateAt(pushed, true);
                }
                end = s.sp < 0x0100 ? RoutineEnd::StackOverflow : RoutineEnd::Returned;
                break;
            }
            if (code == kCodeWrite) {
                ++stats_.codeWriteExits;
                const std::uint32_t written = context_->codeWriteAddress;
                if (written <= 0xFFFF) {
                    if (context_->mark[written] != 0) invalidateAt(static_cast<std::uint16_t>(written), true);
                } else {
                    // A JSR's two pushes, just above SP now.
                    for (std::uint32_t k = 1; k <= 2; ++k) {
                        const auto pushed = static_cast<std::uint16_t>(s.sp + k);
                        if (changedCode(pushed)) invalidateAt(pushed, true);
                    }
                }
                continue;
            }
            // kStep: the instruction at pc is interpreted.
        }
        end = stepRoutine(memory_, s, log);
        afterStep(log);
        if (end) break;
    }
    final = s;
    RoutineResult result;
    result.end = *end;
    result.instructions = limit - s.remaining;
    return result;
}

}  // namespace resonote
