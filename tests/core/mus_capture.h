// Playing a tune in the emulation and keeping what reaches the SID, frame by
// frame, the way the conversion's first pass calls the tune: one call of the
// play routine (or of the interrupt handler the init installed) per frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "c64/emu_engine.h"
#include "tune/tune.h"

using namespace resonote;

struct SidCaptureFrame {
    std::array<std::uint8_t, 25> registers{};
    std::array<bool, 3> gateSet{};    // a control value with the gate set was written
    std::array<bool, 3> gateClear{};  // ... with the gate clear
    std::uint32_t instructions = 0;
    bool returned = false;     // the call ended by its own return
    std::uint16_t timerA = 0;  // CIA 1 timer A latch after the call

    int frequency(int voice) const {
        return registers[static_cast<std::size_t>(7 * voice)] | registers[static_cast<std::size_t>(7 * voice + 1)] << 8;
    }
    int control(int voice) const { return registers[static_cast<std::size_t>(7 * voice + 4)]; }
    bool gate(int voice) const { return (control(voice) & 1) != 0; }
};

struct SidCapture {
    bool started = false;
    SongStart start;  // what the engine found when it started the song
    std::vector<SidCaptureFrame> frames;
    std::vector<std::uint8_t> ramAfterStart;  // RAM and I/O as the init routine left them
    std::vector<std::uint8_t> ioAfterStart;
    std::vector<std::uint8_t> ramAtEnd;
    std::vector<std::uint8_t> ioAtEnd;

    // Frames in which a note starts on the voice, as the note tracker sees
    // it: gate set now, and clear before or cleared during the call.
    std::vector<long> onsets(int voice) const {
        std::vector<long> result;
        bool previous = false;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const bool gate = frames[f].gate(voice);
            if (gate && (!previous || frames[f].gateClear[static_cast<std::size_t>(voice)])) {
                result.push_back(static_cast<long>(f));
            }
            previous = gate;
        }
        return result;
    }
};

inline SidCapture captureSid(Tune& tune, long frameCount, int clockStandard = 2) {
    SidCapture capture;
    EmuEngine engine;
    EngineConfig config = engine.readConfig();
    config.clockStandard = clockStandard;
    engine.applyConfig(config);
    const std::optional<SongStart> start = engine.startSong(tune, 1);
    if (!start) {
        return capture;
    }
    capture.start = *start;
    capture.started = true;
    capture.ramAfterStart.assign(engine.ram(), engine.ram() + 0x10000);
    capture.ioAfterStart.assign(engine.ioImage(), engine.ioImage() + 0x10000);
    for (long f = 0; f < frameCount; ++f) {
        const EmuEngine::PlayEntry entry = engine.playEntry();
        const RoutineResult result = engine.runRoutine(entry.address, entry.port, 0, 0, 0);
        SidCaptureFrame frame;
        std::copy_n(engine.ioImage() + 0xD400, 25, frame.registers.begin());
        for (int v = 0; v < 3; ++v) {
            frame.gateSet[static_cast<std::size_t>(v)] = engine.writeFlags().gateSetWritten(v) != 0;
            frame.gateClear[static_cast<std::size_t>(v)] = engine.writeFlags().gateClearWritten(v) != 0;
        }
        frame.instructions = result.instructions;
        frame.returned = result.end == RoutineEnd::Returned;
        frame.timerA = static_cast<std::uint16_t>(engine.ioImage()[0xDC04] | engine.ioImage()[0xDC05] << 8);
        capture.frames.push_back(frame);
        if (start->songSpeed == EmuEngine::kCiaSpeed) {
            engine.retimeCia();
        }
    }
    capture.ramAtEnd.assign(engine.ram(), engine.ram() + 0x10000);
    capture.ioAtEnd.assign(engine.ioImage(), engine.ioImage() + 0x10000);
    return capture;
}

namespace mus {

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mus
