// RoutineTranslator: runs routine calls as x86-64 code translated from the
// tune's 6510 code, with the results of Cpu6510::runRoutine.
//
// A block is the straight run of instructions from an address up to a
// branch, jump, call or return (at most kMaxBlockInstructions). It is
// translated when it first runs and then runs directly: A, X, Y, the flags
// and SP live in host registers, operands and static addresses are resolved
// at translation, a 6510 branch becomes a host branch, and a block jumps
// straight to the blocks it continues in (through a table of entry points,
// one per 6510 address, until they exist). A store to the processor port
// rebanks through a helper and the block goes on (routine calls fetch their
// code from RAM in every banking); a JMP into a mapped ROM area returns, as
// the interpreter's does. What a block does not translate (the undocumented
// opcodes, decimal-mode ADC and SBC, a JSR into a mapped ROM area, a JMP
// through a vector in the I/O area, a zero-page store at a computed address
// that is the port, code near $FFFF, an opcode the code keeps rewriting, the
// last instructions before the limit) goes to the interpreter one instruction
// at a time (stepRoutine), and the call goes on from there.
//
// Generated code reads and writes the RAM image only at 16-bit addresses,
// or runs the memory's own paths (inline for the first SID and the mapped
// pages, else through readByte/writeByte); it jumps only within its block,
// to the start of live blocks and to the translator's stubs, and it is never
// writable while executable (CodeBuffer). When the buffer is full every
// block is dropped and translation starts afresh.
//
// Self-modifying code: the bytes of translated instructions are marked.
// A store that changes a marked byte ends the block after the store, and
// every block holding the byte is dropped (a store of the byte that was
// there goes on). When the byte is an operand (a patched address, an
// immediate value), the instruction is translated again to read its operand
// from RAM when it runs, so that the next patch costs nothing; when it is an
// opcode, a dropped block whose bytes come back is used again, and an opcode
// rewritten a few times is interpreted from then on. Writes made
// by the interpreted instructions are checked the same way, and changes from
// outside the processor (the engine loading a tune) are found by comparing
// the translated bytes with their copy at the next call after the memory's
// ramGeneration moved.
//
// Available on x86-64 Linux with GCC or Clang; elsewhere available() is
// false and Cpu6510 keeps interpreting.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "c64/cpu6510.h"
#include "c64/routine_step.h"

namespace resonote {

class C64Memory;
class CodeBuffer;
struct TranslatorContext;

// What the translator did, for measurement.
struct TranslatorStats {
    std::uint64_t blocksTranslated = 0;
    std::uint64_t steppedInstructions = 0;  // run by the interpreter
    std::uint64_t codeWriteExits = 0;       // blocks left after a store into translated code
    std::uint64_t invalidatedBlocks = 0;
    std::uint64_t outsideChanges = 0;      // calls that found translated bytes changed from outside
    std::uint64_t liveOperands = 0;        // instructions now reading their operand at run time
    std::uint64_t opcodeWrites = 0;        // stores that changed a translated opcode byte
    std::uint64_t revivedBlocks = 0;       // dropped blocks whose bytes came back
    std::uint64_t interpretedOpcodes = 0;  // opcode bytes rewritten so often they are interpreted
    std::uint64_t flushes = 0;
    std::uint64_t codeBytes = 0;               // generated since the last flush
    std::uint64_t translatedInstructions = 0;  // in the blocks translated since then
};

class RoutineTranslator {
public:
    static constexpr unsigned kMaxBlockInstructions = 48;
    static constexpr std::size_t kCodeBufferSize = std::size_t{4} << 20;
    static constexpr std::size_t kMaxBlocks = 30000;
    // An opcode byte rewritten this often is interpreted from then on: a
    // player that switches an instruction to and fro on every call would
    // otherwise leave its block and bring the other one back each time,
    // which costs far more than interpreting one instruction.
    static constexpr std::uint8_t kOpcodeRewritesBeforeInterpreting = 4;

    static bool available();

    explicit RoutineTranslator(C64Memory& memory);
    ~RoutineTranslator();
    RoutineTranslator(const RoutineTranslator&) = delete;
    RoutineTranslator& operator=(const RoutineTranslator&) = delete;

    bool ok() const;

    // runRoutine's call: sets the port, the wrap bytes and the gate flags,
    // runs the routine at the address with the limit, and leaves the final
    // registers in `final`.
    RoutineResult run(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x, std::uint8_t y,
                      std::uint32_t limit, RoutineState& final);

    const TranslatorStats& stats() const { return stats_; }

private:
    // A direct jump of a block to another: the offset of its displacement,
    // and where it jumps while its target has no block.
    struct LinkSite {
        std::size_t site;
        std::size_t fallback;
    };
    struct Block {
        std::uint16_t start = 0;
        std::uint32_t end = 0;  // one past the last byte
        bool alive = true;
        const std::uint8_t* code = nullptr;
        std::vector<std::uint16_t> instructions;  // start addresses
        std::vector<std::uint8_t> lengths;
        std::vector<std::uint8_t> live;   // 1: the operand is read at run time
        std::vector<std::uint8_t> bytes;  // the block's bytes when it was translated
        std::vector<LinkSite> incoming;   // jumps of other blocks linked to this one
    };
    struct Range {
        std::uint32_t start;
        std::uint32_t end;
    };

    bool translate(std::uint16_t address);
    void flush();
    bool revive(std::uint16_t address);
    void patchJump(std::size_t site, std::size_t destination);
    void linkPending(std::int32_t index);
    void unlink(Block& block);
    void markBlock(const Block& block, int change);
    void invalidateAt(std::uint16_t address, bool makeOperandLive);
    bool changedCode(std::uint16_t address) const;
    void checkTranslatedBytes();
    void refreshBanking();
    void afterStep(const RoutineWriteLog& log);
    void emitStubs();

    C64Memory& memory_;
    std::unique_ptr<CodeBuffer> code_;
    std::unique_ptr<TranslatorContext> context_;
    std::size_t stubsEnd_ = 0;
    std::size_t codeSize_ = 0;   // the straight paths fill the buffer's first half
    std::size_t coldStart_ = 0;  // exits and slow paths its second
    std::size_t coldSize_ = 0;
    const std::uint8_t* enterStub_ = nullptr;
    const std::uint8_t* missStub_ = nullptr;
    const std::uint8_t* stepStub_ = nullptr;
    std::size_t exitOffset_ = 0;

    std::vector<Block> blocks_;
    // Every block made at an address, live or dropped: a dropped block whose
    // bytes are back (a player that switches an opcode to and fro) runs again.
    std::unordered_map<std::uint16_t, std::vector<std::int32_t>> blocksByStart_;
    // Direct jumps waiting for a block at their target address.
    std::unordered_map<std::uint16_t, std::vector<LinkSite>> pendingLinks_;
    std::vector<std::int32_t> blockAt_;         // per address: the block starting there, -1 none, -2 untranslatable
    std::vector<std::uint8_t> liveOperand_;     // per instruction address
    std::vector<std::uint8_t> opcodeRewrites_;  // per instruction address, up to the bound above
    std::vector<Range> ranges_;                 // the translated bytes, merged
    bool rangesDirty_ = false;
    std::uint32_t seenGeneration_ = 0;  // the memory's ramGeneration at the last check
    TranslatorStats stats_;

    friend struct BlockCompiler;
};

}  // namespace resonote
