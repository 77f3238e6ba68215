// EmuEngine: the emulated C64 in which a tune's own code runs.
//
// The engine owns the memory map with its RAM and I/O images, the 6510 and
// the three SID voice records with their envelope tables, and it fixes the
// timing of a song: the CPU clock of the video standard, play calls per
// second, the length of one frame in CPU cycles and the envelope ticks that
// belong to one frame. It makes no sound; the SID exists as its register
// file, the gate-write flags and the envelope generators.
//
// A conversion creates one engine, applies its configuration, starts the
// selected song (startSong runs the init routine), then makes one play call
// per frame through runRoutine, calls retimeCia after each call of a
// CIA-timed song, and resets the SID state between its two passes.
//
// Every routine call is bounded (kInitInstructionLimit for the init routine,
// kPlayInstructionLimit for every later call): a routine that hits its bound
// stops where it is, and the caller goes on with the memory, registers and
// SID state as they stand, exactly as if the routine had returned there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "c64/c64_memory.h"
#include "c64/cpu6510.h"
#include "c64/engine_config.h"
#include "c64/envelope_generator.h"
#include "c64/envelope_tables.h"
#include "c64/machine_session.h"
#include "c64/song_start.h"
#include "c64/voice_state.h"

namespace resonote {

class Tune;

class EmuEngine {
public:
    // Bounds on one routine call, in instructions. Over the 445 PSID tunes
    // of the shared test collection (1865 songs, 60 s of play calls each)
    // the longest init routine needed 49,613 instructions and the longest
    // play call 4,580. A real C64 cannot run more than 32,767 instructions
    // in even the longest CIA frame (65535 cycles, 2 cycles per
    // instruction), so a play call beyond the bound is a routine that waits
    // for something that never comes; at the emulator's speed the bound costs
    // such a tune well under a millisecond per frame. Init routines have no
    // frame to fit in (some decrunch or build tables first), so theirs is a
    // thousand times the longest seen, about a sixth of a second.
    static constexpr std::uint32_t kInitInstructionLimit = 50'000'000;
    static constexpr std::uint32_t kPlayInstructionLimit = 200'000;

    static constexpr std::uint32_t kPalClockHz = 985248;
    static constexpr std::uint32_t kNtscClockHz = 1022727;
    static constexpr std::uint16_t kPalDefaultFrameCycles = 16421;
    static constexpr std::uint16_t kNtscDefaultFrameCycles = 17045;
    static constexpr std::uint16_t kPal50HzFrameCycles = 19705;
    static constexpr std::uint16_t kNtsc50HzFrameCycles = 20455;
    static constexpr std::uint8_t kCiaSpeed = 60;  // song speed value of CIA 1 timer A timing

    EmuEngine();
    EmuEngine(const EmuEngine&) = delete;
    EmuEngine& operator=(const EmuEngine&) = delete;

    // False when the memory images could not be obtained; nothing can be
    // started then.
    bool ready() const { return ready_; }

    EngineConfig readConfig() const { return config_; }
    // Takes every valid field; false when at least one field is invalid.
    // A new sample rate rebuilds the envelope tables and the ticks per call.
    // The clock standard and the forcing flag apply from the next startSong.
    bool applyConfig(const EngineConfig& config);

    // Selects the song (0 = the tune's default song), prepares memory, timing
    // and the SID state, runs the song's init routine and returns what it
    // found. An RSID tune gets the whole machine instead (machineMode()):
    // its init routine is only set up to run, on machineSession(). Nothing when the engine is not ready, the tune is not loaded, or
    // its data does not fit into memory (the tune's statusText says why).
    std::optional<SongStart> startSong(Tune& tune, std::uint16_t song);

    // Where a play call starts, and with which processor port value.
    struct PlayEntry {
        std::uint16_t address;
        std::uint8_t port;
    };
    // The next play call of the started song: its play address with the
    // play port, or when that is 0 the interrupt handler the init routine
    // installed, with the port as the tune left it.
    PlayEntry playEntry() const;
    // The interrupt handler as the machine would enter it: through the
    // KERNAL's vector at $0314 when the processor port banks the KERNAL in
    // (bit 1), else through the processor's own vector at $FFFE.
    std::uint16_t interruptHandler() const;

    // Re-reads CIA 1 timer A and recomputes the frame timing when it changed.
    void retimeCia();

    // Brings every voice to its silent state and clears the gate-write
    // flags of every SID; memory and timing stay.
    void resetSid();

    // One routine call on the processor (play calls of the conversion core).
    // Every SID's gate-write flags start afresh with the call: the processor
    // clears the first SID's, the engine those of the extra SIDs.
    RoutineResult runRoutine(std::uint16_t address, std::uint8_t port, std::uint8_t a, std::uint8_t x, std::uint8_t y) {
        if (memory_.extraSidCount() > 0) [[unlikely]]
            clearExtraGateFlags();
        return cpu_.runRoutine(address, port, a, x, y);
    }

    // How the last init routine ended (and how many instructions it took).
    const RoutineResult& initResult() const { return initResult_; }

    // The bounds of the next init routine and of every call after it.
    void setInstructionLimits(std::uint32_t initLimit, std::uint32_t playLimit) {
        initInstructionLimit_ = initLimit;
        playInstructionLimit_ = playLimit;
        cpu_.setInstructionLimit(playLimit);
    }
    std::uint32_t initInstructionLimit() const { return initInstructionLimit_; }
    std::uint32_t playInstructionLimit() const { return playInstructionLimit_; }

    // Envelope ticks of the next frame: the accumulator's fraction carries
    // over, its integer part is replaced by the ticks of this frame.
    std::uint32_t nextFrameTicks() {
        tickAccumulator_ = (tickAccumulator_ & 0xFFFFu) + ticksPerCall_;
        return tickAccumulator_ >> 16;
    }

    // Runs the song's envelope generators (three per SID) `ticks` ticks each.
    void advanceEnvelopes(std::uint32_t ticks) {
        for (VoiceState& voice : voices()) advanceEnvelope(voice, envelopeTables_, ticks);
    }

    C64Memory& memory() { return memory_; }
    const C64Memory& memory() const { return memory_; }
    std::uint8_t* ram() { return memory_.ram(); }
    const std::uint8_t* ram() const { return memory_.ram(); }
    std::uint8_t* ioImage() { return memory_.ioImage(); }
    const std::uint8_t* ioImage() const { return memory_.ioImage(); }
    SidWriteFlags& writeFlags() { return memory_.writeFlags(); }
    const SidWriteFlags& writeFlags() const { return memory_.writeFlags(); }
    Cpu6510& cpu() { return cpu_; }
    const Cpu6510& cpu() const { return cpu_; }

    // The song's SIDs (1 to 3, from the tune's header) and their voices:
    // three per SID, the first SID's first.
    int sidCount() const { return sidCount_; }
    std::span<VoiceState> voices() { return {voices_.data(), static_cast<std::size_t>(kVoiceCount * sidCount_)}; }
    std::span<const VoiceState> voices() const {
        return {voices_.data(), static_cast<std::size_t>(kVoiceCount * sidCount_)};
    }
    VoiceState& voice(int number) { return voices_[static_cast<unsigned>(number)]; }
    const VoiceState& voice(int number) const { return voices_[static_cast<unsigned>(number)]; }
    const EnvelopeTables& envelopeTables() const { return envelopeTables_; }

    std::uint32_t cpuClockHz() const { return cpuClockHz_; }
    std::uint16_t defaultFrameCycles() const { return defaultFrameCycles_; }
    std::uint16_t frameCycles() const { return frameCycles_; }
    std::uint16_t callsPerSecond() const { return callsPerSecond_; }
    std::uint32_t ticksPerCall() const { return ticksPerCall_; }        // 16.16
    std::uint32_t tickAccumulator() const { return tickAccumulator_; }  // 16.16
    void setTickAccumulator(std::uint32_t value) { tickAccumulator_ = value; }
    std::uint8_t playPort() const { return playPort_; }
    // What the latest successful startSong found (a default record before).
    const SongStart& songStart() const { return songStart_; }

    // True when the started song is an RSID tune's, which runs machine time
    // on the session instead of play calls.
    bool machineMode() const { return machineMode_; }
    MachineSession& machineSession() { return machine_; }
    const MachineSession& machineSession() const { return machine_; }

private:
    std::optional<SongStart> startMachineSong(Tune& tune, std::uint16_t selected, int clock);
    void setSongTiming(int clockStandard, std::uint8_t speed);
    std::uint16_t ciaTimerA() const;
    void timeFromCiaTimer(std::uint16_t timerValue);
    void computeTicksPerCall();
    void clearExtraGateFlags();

    EngineConfig config_;
    C64Memory memory_;
    Cpu6510 cpu_{memory_};
    MachineSession machine_{memory_, cpu_};
    bool machineMode_ = false;
    EnvelopeTables envelopeTables_;
    std::array<VoiceState, kMaxVoiceCount> voices_{};
    int sidCount_ = 1;
    RoutineResult initResult_;
    SongStart songStart_;
    std::uint32_t initInstructionLimit_ = kInitInstructionLimit;
    std::uint32_t playInstructionLimit_ = kPlayInstructionLimit;
    bool ready_ = false;

    // Until a song starts, the timing of a PAL vertical-blank song, so that
    // a sample-rate change before the first song has a rate to divide by.
    std::uint32_t cpuClockHz_ = kPalClockHz;
    std::uint16_t defaultFrameCycles_ = kPalDefaultFrameCycles;
    std::uint16_t frameCycles_ = kPal50HzFrameCycles;
    std::uint16_t callsPerSecond_ = 50;
    std::uint32_t ticksPerCall_ = 0;
    std::uint32_t tickAccumulator_ = 0;
    std::uint8_t playPort_ = 0;
};

}  // namespace resonote
