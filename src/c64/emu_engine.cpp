#include "c64/emu_engine.h"

#include <algorithm>

#include "tune/little_endian.h"
#include "tune/tune.h"

namespace resonote {

namespace {

// The word at `address` of a 64 KiB image; the second byte of $FFFF is $0000.
std::uint16_t wordAt(const std::uint8_t* image, std::uint16_t address) {
    return littleEndianWord(image[address], image[static_cast<std::uint16_t>(address + 1)]);
}

}  // namespace

EmuEngine::EmuEngine() {
    envelopeTables_ = EnvelopeTables::forSampleRate(config_.sampleRate);
    computeTicksPerCall();
    cpu_.setInstructionLimit(playInstructionLimit_);
    if (!memory_.ok()) return;
    memory_.resetMemory(EngineLimits::kClockPal);
    resetSid();
    ready_ = true;
}

bool EmuEngine::applyConfig(const EngineConfig& config) {
    bool valid = true;
    if (EngineConfig::validSampleRate(config.sampleRate)) {
        if (config.sampleRate != config_.sampleRate) {
            config_.sampleRate = config.sampleRate;
            envelopeTables_ = EnvelopeTables::forSampleRate(config_.sampleRate);
            computeTicksPerCall();
        }
    } else {
        valid = false;
    }
    if (EngineConfig::validMemoryModel(config.memoryModel))
        config_.memoryModel = config.memoryModel;
    else
        valid = false;
    if (EngineConfig::validClockStandard(config.clockStandard))
        config_.clockStandard = config.clockStandard;
    else
        valid = false;
    config_.forceSongSpeed = config.forceSongSpeed;
    config_.randomSeed = config.randomSeed;
    return valid;
}

std::optional<SongStart> EmuEngine::startSong(Tune& tune, std::uint16_t song) {
    if (!ready_ || !tune.ok()) return std::nullopt;
    const std::uint16_t selected = tune.selectSong(song);
    const TuneInfo& info = tune.info();

    int clock = info.songClock;
    if (config_.forceSongSpeed || (clock != EngineLimits::kClockPal && clock != EngineLimits::kClockNtsc))
        clock = config_.clockStandard;

    // A second and third SID answer at their own addresses from the start.
    sidCount_ = std::clamp<int>(info.sidCount, 1, kMaxSidCount);
    memory_.setExtraSids(
        std::span<const std::uint16_t>(info.sidAddresses).subspan(1, static_cast<std::size_t>(sidCount_ - 1)));

    machineMode_ = info.rsid;
    if (machineMode_) return startMachineSong(tune, selected, clock);
    memory_.setMachineDevices(nullptr);

    std::uint8_t speed = info.songSpeed;
    const char* speedText;
    if (clock == EngineLimits::kClockNtsc) {
        if (speed == 0) {
            // From here on timed like a CIA song: the reset timer value of
            // 17045 cycles gives the 60 calls per second.
            speed = 60;
            speedText = "60 Hz VBI (NTSC)";
        } else {
            speedText = "CIA 1 Timer A (NTSC)";
        }
    } else {
        if (speed == 0) {
            speed = 50;
            speedText = "50 Hz VBI (PAL)";
        } else {
            speedText = "CIA 1 Timer A (PAL)";
        }
    }

    // A CIA song's first frame length comes from the timer as the previous
    // song (or the power-up reset) left it; retimeCia takes the tune's own
    // value after the first play call.
    setSongTiming(clock, speed);
    SongStart start;
    start.song = selected;
    start.songClock = static_cast<std::uint8_t>(clock);
    start.songSpeed = speed;
    start.speedText = speedText;

    memory_.clearMemory();
    memory_.resetMemory(clock);
    // Raster and timer reads start from the seed again: a conversion depends
    // on its tune, song and options only, not on the songs before it.
    memory_.setRandomState(config_.randomSeed);
    if (!tune.placeInMemory(C64MemoryImage(memory_.ram(), C64Memory::kImageSize))) return std::nullopt;
    start.placement = tune.placement();
    if (info.needsMusPlayer) {
        start.placement = tune.installMusPlayer(C64MemoryImage(memory_.ram(), C64Memory::kImageSize));
        start.musPlayerInstalled = true;
    }
    resetSid();

    const std::uint16_t initAddress = start.placement.initAddress;
    const auto songIndex = static_cast<std::uint8_t>((selected - 1) & 0xFF);
    cpu_.setInstructionLimit(initInstructionLimit_);
    initResult_ = cpu_.runRoutine(initAddress, C64Memory::portValueFor(initAddress), songIndex, songIndex, songIndex);
    cpu_.setInstructionLimit(playInstructionLimit_);

    playPort_ = C64Memory::portValueFor(start.placement.playAddress);
    if (start.placement.playAddress == 0) start.irqAddress = interruptHandler();
    songStart_ = start;
    return start;
}

std::optional<SongStart> EmuEngine::startMachineSong(Tune& tune, std::uint16_t selected, int clock) {
    // Timed as a vertical-blank song of the standard, which is what the
    // video frames of machine time are; the frames come from the session.
    const bool ntsc = clock == EngineLimits::kClockNtsc;
    setSongTiming(clock, ntsc ? 60 : 50);
    SongStart start;
    start.song = selected;
    start.songClock = static_cast<std::uint8_t>(clock);
    start.songSpeed = ntsc ? 60 : 50;
    start.speedText = ntsc ? "C64 interrupts (NTSC)" : "C64 interrupts (PAL)";

    memory_.clearMemory();
    machine_.prepare(ntsc);
    memory_.setRandomState(config_.randomSeed);
    if (!tune.placeInMemory(C64MemoryImage(memory_.ram(), C64Memory::kImageSize))) return std::nullopt;
    start.placement = tune.placement();
    resetSid();
    machine_.begin(start.placement.initAddress, static_cast<std::uint8_t>((selected - 1) & 0xFF));
    initResult_ = RoutineResult{};
    songStart_ = start;
    return start;
}

EmuEngine::PlayEntry EmuEngine::playEntry() const {
    const std::uint16_t play = songStart_.placement.playAddress;
    if (play != 0) return {play, playPort_};
    return {interruptHandler(), memory_.ram()[1]};
}

std::uint16_t EmuEngine::interruptHandler() const {
    constexpr std::uint16_t kKernalVector = 0x0314;  // KERNAL's interrupt vector in RAM
    constexpr std::uint16_t kCpuVector = 0xFFFE;     // the processor's vector
    return wordAt(memory_.ram(), (memory_.ram()[1] & 0x02) ? kKernalVector : kCpuVector);
}

void EmuEngine::retimeCia() {
    const std::uint16_t timer = ciaTimerA();
    if (timer == frameCycles_) return;
    timeFromCiaTimer(timer);
}

void EmuEngine::resetSid() {
    for (int number = 0; number < kMaxVoiceCount; ++number) resetVoice(voices_[static_cast<unsigned>(number)], number);
    memory_.writeFlags().clearGateFlags();
    clearExtraGateFlags();
}

void EmuEngine::clearExtraGateFlags() {
    for (int sid = 0; sid < memory_.extraSidCount(); ++sid) memory_.extraWriteFlags(sid).clearGateFlags();
}

void EmuEngine::setSongTiming(int clockStandard, std::uint8_t speed) {
    const bool ntsc = clockStandard == EngineLimits::kClockNtsc;
    cpuClockHz_ = ntsc ? kNtscClockHz : kPalClockHz;
    defaultFrameCycles_ = ntsc ? kNtscDefaultFrameCycles : kPalDefaultFrameCycles;
    frameCycles_ = defaultFrameCycles_;
    if (speed == kCiaSpeed) {
        timeFromCiaTimer(ciaTimerA());
        return;
    }
    callsPerSecond_ = speed;
    if (speed == 50) frameCycles_ = ntsc ? kNtsc50HzFrameCycles : kPal50HzFrameCycles;
    computeTicksPerCall();
}

std::uint16_t EmuEngine::ciaTimerA() const { return wordAt(memory_.ioImage(), 0xDC04); }

void EmuEngine::timeFromCiaTimer(std::uint16_t timerValue) {
    // Timer values below 16 would mean tens of thousands of calls per
    // second; such a timer is not running a player.
    frameCycles_ = timerValue < 16 ? defaultFrameCycles_ : timerValue;
    callsPerSecond_ = static_cast<std::uint16_t>((2 * cpuClockHz_ / frameCycles_ + 1) / 2);
    computeTicksPerCall();
}

void EmuEngine::computeTicksPerCall() {
    // 16.16 fixed point with the lowest four fraction bits 0: exactly 882
    // ticks at 50 calls per second and 735 at 60 for 44100 Hz.
    const std::uint32_t calls = callsPerSecond_ == 0 ? 1 : callsPerSecond_;
    ticksPerCall_ = (static_cast<std::uint32_t>(config_.sampleRate) * 4096u / calls) * 16u;
    tickAccumulator_ = 0;
}

}  // namespace resonote
