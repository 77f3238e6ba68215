// Damaged and hostile Sidplayer data: jumps to nowhere, endless nesting,
// voices that never halt, loops that take no time, random pairs. Every
// interrupt of our routine must still end quickly by its own return and
// write nothing but its own storage and the SID and CIA registers.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mus_capture.h"
#include "mus_fixture.h"
#include "test_files.h"

using namespace resonote;

namespace {

using mus::Voice;

// Far above what a jiffy of real music needs (a few thousand), far below
// the engine's bound on a call.
constexpr std::uint32_t kInstructionsPerJiffy = 20000;

bool writableByThePlayer(std::size_t address) {
    return (address >= 0xC000 && address < 0xD000) || (address >= 0xFB && address <= 0xFE) ||
           (address >= 0x0100 && address < 0x0200) || address == 0x0314 || address == 0x0315 || address == 0x01;
}

bool writableIo(std::size_t address) {
    return (address >= 0xD400 && address <= 0xD418) || address == 0xDC04 || address == 0xDC05 || address == 0xDC0D ||
           address == 0xDC0E;
}

// Plays the file and returns the faults found, one text each.
std::vector<std::string> hostileFaults(const mus::Bytes& file, long frames, const std::string& name) {
    std::vector<std::string> faults;
    const auto path = testFolder() / (name + ".mus");
    mus::writeBytes(path, file);
    Tune tune(path.string());
    if (!tune.ok()) {
        return {"not loaded: " + std::string(tune.statusText())};
    }
    const SidCapture capture = captureSid(tune, frames);
    if (!capture.started) {
        return {"not started"};
    }
    for (std::size_t f = 0; f < capture.frames.size(); ++f) {
        const SidCaptureFrame& frame = capture.frames[f];
        if (!frame.returned || frame.instructions > kInstructionsPerJiffy) {
            std::ostringstream text;
            text << "frame " << f << ": " << frame.instructions << " instructions"
                 << (frame.returned ? "" : ", no return");
            faults.push_back(text.str());
            break;
        }
    }
    for (std::size_t a = 0; a < 0x10000; ++a) {
        if (!writableByThePlayer(a) && capture.ramAtEnd[a] != capture.ramAfterStart[a]) {
            faults.push_back("RAM written at " + std::to_string(a));
            break;
        }
        if (!writableIo(a) && capture.ioAtEnd[a] != capture.ioAfterStart[a]) {
            faults.push_back("I/O written at " + std::to_string(a));
            break;
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const auto& fault : faults) {
        text += fault + "\n";
    }
    return text;
}

TEST(MusRobustness, HostileStructuresCostBoundedWork) {
    struct Case {
        const char* name;
        mus::Bytes file;
    };
    Voice selfCall;  // a phrase calling itself for ever
    selfCall.def(3).cal(3).note(mus::kQuarter, 'C', 4);
    Voice mutual1, mutual2;  // phrases calling each other across voices
    mutual1.def(5).cal(6).end();
    mutual2.def(6).cal(5).end().cal(5);
    Voice timeless;  // an endless repeat of events that take no time
    timeless.hed(0).absolute('C', 4).inaudible().tal();
    Voice empty;  // HED 0 and TAL with nothing between
    empty.hed(0).tal();
    Voice nowhere;  // calls of undefined phrases, ENDs and TALs without partner
    nowhere.cal(12).cal(23).end().tal().note(mus::kEighth, 'D', 4).end().tal().cal(20);
    Voice deep;  // repeats nested deeper than any stack
    for (int i = 0; i < 40; ++i) {
        deep.hed(0);
    }
    deep.note(mus::kSixteenth, 'E', 4).tal().tal().tal();
    Voice shortNotes;  // notes of no length at the slowest and fastest tempo
    shortNotes.tem(8).hed(0).note(mus::kThirtySecond, 'F', 4).note(mus::kSixtyFourth, 'G', 4).tem(0).tal();
    Voice wild;  // glides, sweeps and vibrato at their limits
    wild.por(0x3FFF)
        .vdp(127)
        .vrt(255)
        .ps(-128)
        .fs(127)
        .dtn(-2048)
        .tps(-95)
        .aut(-128)
        .hed(0)
        .note(mus::kSixteenth, 'C', 0, -1)
        .note(mus::kSixteenth, 'B', 7, 1)
        .tal();

    std::vector<Case> cases = {
        {"self_call", mus::file({selfCall, Voice{}, Voice{}})},
        {"mutual_calls", mus::file({mutual1, mutual2, Voice{}})},
        {"timeless_loop", mus::file({timeless, timeless, timeless})},
        {"empty_loop", mus::file({empty, empty, empty})},
        {"jumps_to_nowhere", mus::file({nowhere, nowhere, nowhere})},
        {"deep_repeats", mus::file({deep, deep, deep})},
        {"short_notes", mus::file({shortNotes, shortNotes, shortNotes})},
        {"wild_values", mus::file({wild, wild, wild})},
    };
    // Odd voice lengths: the pairs of voice 1 straddle its HLT, so nothing
    // halts it before the end of the data.
    mus::Bytes odd = {0x00, 0x09, 0x05, 0x00, 0x02, 0x00, 0x02, 0x00, 0x10,
                      0x99, 0x10, 0x01, 0x4F, 0x01, 0x4F, 0x01, 0x4F};
    cases.push_back({"odd_length", odd});
    for (const Case& c : cases) {
        const auto faults = hostileFaults(c.file, 400, c.name);
        EXPECT_TRUE(faults.empty()) << c.name << ":\n" << joined(faults);
    }
}

TEST(MusRobustness, DataReachingThePlayerIsCutOff) {
    // A voice of 47 KB of random pairs runs up to $C000, where the routine
    // sits; it must halt there instead of playing its own code.
    Voice huge;
    std::uint32_t seed = 99;
    while (huge.bytes.size() < 0xC000 - 0x0906) {
        seed = seed * 1103515245u + 12345u;
        huge.pair(static_cast<int>((seed >> 16) & 0xFF), static_cast<int>((seed >> 8) & 0xFF));
    }
    const auto faults = hostileFaults(mus::file({huge, Voice{}, Voice{}}), 600, "huge");
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(MusRobustness, RandomPairs) {
    std::uint32_t seed = 20260101;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0xFF);
    };
    for (int run = 0; run < 60; ++run) {
        std::array<Voice, 3> voices;
        for (Voice& voice : voices) {
            const int pairs = 1 + next() % 120;
            for (int i = 0; i < pairs; ++i) {
                int b1 = next();
                // Keep notes short so that the jumps keep coming.
                if ((b1 & 3) == 0) {
                    b1 = (b1 & 0xE0) | 0x18;
                }
                voice.pair(b1, next());
            }
        }
        const auto faults = hostileFaults(mus::file(voices), 300, "random" + std::to_string(run));
        EXPECT_TRUE(faults.empty()) << "run " << run << ":\n" << joined(faults);
    }
}

}  // namespace
