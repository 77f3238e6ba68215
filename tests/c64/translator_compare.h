// Comparing a translated routine call with an interpreted one: everything a
// call leaves behind (both images, the first SID's write state, the
// registers, the result).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "c64/c64_memory.h"
#include "c64/cpu6510.h"

namespace resonote {

// Walks upwards and stops at the lowest differing index, giving both byte values. Equal ranges
// give an empty string, and size must not exceed either buffer.
inline std::string firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return "at $" + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return {};
}

// Names starting with i belong to the interpreted call, those with t to the translated one. The
// checks return at the first mismatch, so a failure names one kind of difference even when several
// exist.
inline ::testing::AssertionResult sameCallOutcome(const C64Memory& im, const Cpu6510& ic, const RoutineResult& ir,
                                                  const C64Memory& tm, const Cpu6510& tc, const RoutineResult& tr) {
    auto fail = [](const std::string& what) { return ::testing::AssertionFailure() << what; };
    if (ir.end != tr.end) return fail("end " + std::to_string(int(ir.end)) + " vs " + std::to_string(int(tr.end)));
    // The instruction count must match too, so a translation that reaches the same end state with
    // another count still fails.
    if (ir.instructions != tr.instructions)
        return fail("instructions " + std::to_string(ir.instructions) + " vs " + std::to_string(tr.instructions));
    if (ic.a() != tc.a() || ic.x() != tc.x() || ic.y() != tc.y() || ic.p() != tc.p() || ic.sp() != tc.sp() ||
        ic.pc() != tc.pc() || ic.stackInRange() != tc.stackInRange())
        return fail("registers a x y p sp pc: " + std::to_string(ic.a()) + " " + std::to_string(ic.x()) + " " +
                    std::to_string(ic.y()) + " " + std::to_string(ic.p()) + " " + std::to_string(ic.sp()) + " " +
                    std::to_string(ic.pc()) + " vs " + std::to_string(tc.a()) + " " + std::to_string(tc.x()) + " " +
                    std::to_string(tc.y()) + " " + std::to_string(tc.p()) + " " + std::to_string(tc.sp()) + " " +
                    std::to_string(tc.pc()));
    // memcmp decides; the byte by byte search runs after a mismatch, just to word the message.
    if (std::memcmp(im.ram(), tm.ram(), C64Memory::kImageSize) != 0)
        return fail("RAM " + firstDifference(im.ram(), tm.ram(), C64Memory::kImageSize));
    if (std::memcmp(im.ioImage(), tm.ioImage(), C64Memory::kImageSize) != 0)
        return fail("I/O " + firstDifference(im.ioImage(), tm.ioImage(), C64Memory::kImageSize));
    const SidWriteFlags& iflags = im.writeFlags();
    const SidWriteFlags& tflags = tm.writeFlags();
    if (iflags.setWritten != tflags.setWritten || iflags.clearWritten != tflags.clearWritten)
        return fail("gate-write flags");
    // Equal images do not prove equal writes: storing the same value twice leaves the same byte as
    // storing it once. The write count tells these apart, and a differing random state could make
    // later calls diverge.
    if (im.lastSidWrite() != tm.lastSidWrite() || im.sidWriteCount() != tm.sidWriteCount() ||
        im.randomState() != tm.randomState())
        return fail("SID write state or random state");
    return ::testing::AssertionSuccess();
}

}  // namespace resonote
