#include "core/converter.h"

#include <filesystem>
#include <initializer_list>
#include <new>
#include <string_view>

#include "c64/emu_engine.h"
#include "core/frame_capture.h"
#include "core/frame_replay.h"
#include "core/steady_pitch.h"
#include "tune/tune.h"
#include "writers/midi_writer.h"
#include "writers/text_dump_writer.h"

namespace resonote {

namespace BackEnd {

namespace {

// "Exists" as the overwrite question means it: the name holds a regular
// file. Anything else fails when the output is created, with its reason; the
// rename that puts the finished file in place checks the name again.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Pieces of a message joined by appending: GCC 12 warns wrongly
// (-Wrestrict) about long chains of + on strings.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
}

// The output names the tune's data file or its companion (the same file,
// whatever the spelling of the path).
bool isTuneFile(const TuneInfo& info, const std::string& path) {
    std::error_code error;
    for (const std::string* name : {&info.dataFileName, &info.infoFileName})
        if (!name->empty() && std::filesystem::equivalent(info.directory + *name, path, error)) return true;
    return false;
}

}  // namespace

Converter::Converter() : engine_(std::make_unique<EmuEngine>()) {}

Converter::~Converter() = default;

void Converter::configure(const ConversionSettings& settings) {
    settings_ = settings;
    if (!engine_->ready()) throw Error(Error::kNoMemory, "EmuEngine: Not enough memory!");
    EngineConfig config = engine_->readConfig();
    // 44100 ticks per second: the rate the envelope timing was made for.
    config.sampleRate = 44100;
    config.memoryModel = EngineLimits::kBankSwitchingMemory;
    config.randomSeed = static_cast<std::uint32_t>(settings_.randomSeed);
    if (settings_.forceNtsc) {
        config.clockStandard = EngineLimits::kClockNtsc;
        config.forceSongSpeed = true;
    }
    if (!engine_->applyConfig(config)) throw Error(Error::kEngine, "EmuEngine: Configuration error!");
}

void Converter::initSong(Tune& tune, int song) {
    tune_ = &tune;
    const auto number = static_cast<std::uint16_t>(song < 0 ? 0 : song > 0xFFFF ? 0xFFFF : song);
    // A loaded tune that the engine cannot place (too much data) says why.
    if (!engine_->startSong(tune, number))
        throw Error(Error::kEngine, tune.ok() || tune.info().songCount == 0
                                        ? "EmuEngine: Emulator engine components not ready!"
                                        : tune.statusText());
    sidCount_ = engine_->sidCount();
}

const SongStart& Converter::songStart() const { return engine_->songStart(); }

void Converter::createWriter() {
    writer_.reset();
    clock_ = ConversionClock{};
    settings_.sidCount = sidCount_;
    if (writerFactory_)
        writer_ = writerFactory_(settings_, channels_, clock_);
    else if (settings_.isText())
        writer_ = std::make_unique<TextDumpWriter>(settings_, clock_);
    else
        writer_ = std::make_unique<MidiWriter>(settings_, channels_, clock_);
}

void Converter::run(const std::string& outputPath, bool overwrite, ProgressSink* sink) {
    if (tune_ == nullptr) throw Error(Error::kEngine, "EmuEngine: Emulator engine components not ready!");
    createWriter();
    const int seconds = settings_.seconds < 0 ? 0 : settings_.seconds;

    // Every frame of the first pass stays in memory until the replay: check
    // before anything is written that the running time fits.
    const std::uint64_t callsPerSecond = engine_->callsPerSecond() == 0 ? 1 : engine_->callsPerSecond();
    const std::uint64_t expectedFrames = static_cast<std::uint64_t>(seconds) * callsPerSecond + 1;
    if (expectedFrames > kMaxFrames)
        throw Error(Error::kRunningTimeTooLong, "Running time too long: " + std::to_string(seconds) + " seconds are " +
                                                    std::to_string(expectedFrames - 1) + " frames, at most " +
                                                    std::to_string(kMaxFrames) + " fit in memory");

    // A writer that takes no sounds gets each frame right after its play
    // call: nothing is kept for a second pass (see OutputWriter::usesSounds).
    // Machine time keeps the two passes: a frame's envelope ticks are known
    // only when the next frame has come.
    const bool ownPitchUnderSync = settings_.syncPitch == ConversionSettings::kOwnPitchUnderSync;
    const bool steadyPitches = settings_.pitchToNoteHold > 0 && !settings_.isText();
    const bool streaming = !engine_->machineMode() && !steadyPitches && !writer_->usesSounds();

    for (auto& frames : frames_) frames.clear();
    capturedFrames_ = 0;
    if (!streaming) {
        try {
            for (int sid = 0; sid < sidCount_; ++sid)
                frames_[static_cast<std::size_t>(sid)].reserve(static_cast<std::size_t>(expectedFrames));
        } catch (const std::bad_alloc&) {
            throw Error(Error::kRunningTimeTooLong,
                        "Not enough memory for " + std::to_string(seconds) + " seconds of frames");
        }
    }

    if (isTuneFile(tune_->info(), outputPath))
        throw Error(Error::kOutputIsInput,
                    joined({"Not converted: the output ", outputPath, " is the tune's own file"}));
    if (!overwrite && fileExists(outputPath)) throw Error(Error::kFileExists, "File already exists: " + outputPath);
    const TuneInfo& info = tune_->info();
    const char* title = info.title ? info.title : "";
    writer_->setTuneCredits(info.author ? info.author : "", info.copyright ? info.copyright : "");
    writer_->setReplaceExisting(overwrite);
    if (!writer_->openFile(outputPath, title))
        throw Error(Error::kCannotCreateFile,
                    joined({"Could not create file: ", outputPath, ": ", writer_->outputFile().error()}));
    // Whatever ends the run early, the output is given up, not left behind.
    struct DiscardUnlessFinished {
        OutputWriter& writer;
        bool finished = false;
        ~DiscardUnlessFinished() {
            if (!finished) writer.discardOutput();
        }
    } guard{*writer_};

    ProgressSink noProgress;  // the base class does nothing
    ProgressSink& progress = sink ? *sink : noProgress;
    progress.setTotal(2 * seconds);
    // The caller may stop the run at any report; the guard above then
    // removes the unfinished output.
    const auto report = [&progress](int value) {
        progress.update(value);
        if (progress.cancelled()) throw Error(Error::kCancelled, "Conversion cancelled");
    };

    // The notes are followed only for a writer that is given their sounds.
    trackNotes_ = writer_->usesSounds();
    tracker_.reset();
    for (int v = 0; v < kVoiceCount * sidCount_; ++v)
        previousControl_[static_cast<std::size_t>(v)] = engine_->voice(v).control;

    const ConversionClock& clock = clock_;
    std::uint32_t lastSecond = 0;
    if (streaming) {
        streamFrames(seconds, ownPitchUnderSync, report);
        guard.finished = true;
        finishRun(outputPath);
        progress.done();
        return;
    }

    // First pass: capture.
    if (engine_->machineMode()) {
        machineCapture(seconds, report);
    } else {
        while (clock.wholeSeconds() < static_cast<std::uint32_t>(seconds)) {
            checkFrameCount(seconds);
            frameStep();
            if (clock.seconds != lastSecond) {
                lastSecond = clock.seconds;
                report(static_cast<int>(clock.wholeSeconds()));
            }
        }
    }
    finishCapture();
    if (steadyPitches)
        for (int sid = 0; sid < sidCount_; ++sid)
            markSteadyPitches(frames_[static_cast<std::size_t>(sid)], ownPitchUnderSync, writer_->noteTable());

    // Second pass: replay from a silent SID.
    writer_->expectFrames(frameCount_);
    engine_->resetSid();
    FrameReplay replay(clock_, engine_->memory(), engine_->voices(), engine_->envelopeTables(), settings_.checkEnvelope,
                       tracker_.sounds(), ownPitchUnderSync);
    lastSecond = 0;
    const auto replayed = [&] {
        if (clock.seconds != lastSecond) {
            lastSecond = clock.seconds;
            report(static_cast<int>(clock.wholeSeconds()) + seconds);
        }
    };
    for (std::size_t index = 0; index < frameCount_; ++index) {
        replayFrame(replay, index);
        replayed();
    }
    guard.finished = true;
    finishRun(outputPath);
    progress.done();
}

void Converter::finishCapture() {
    frameCount_ = capturedFrames_;
    for (int voice = 0; voice < kVoiceCount * sidCount_; ++voice)
        tracker_.finishNote(voice, frames_[static_cast<std::size_t>(voice / kVoiceCount)]);
    channelAttempt_ = assignChannelsWithRetries(tracker_.sounds(), settings_.noiseMode, channels_);
}

void Converter::finishRun(const std::string& outputPath) {
    if (!writer_->finish()) {
        if (writer_->outputFile().alreadyExists())
            throw Error(Error::kFileExists, "File already exists: " + outputPath);
        throw Error(Error::kCannotWriteFile,
                    joined({"Could not write file: ", outputPath, ": ", writer_->outputFile().error()}));
    }
    for (auto& frames : frames_) {
        frames.clear();
        frames.shrink_to_fit();
    }
}

void Converter::streamFrames(int seconds, bool ownPitchUnderSync, const std::function<void(int)>& report) {
    // The frame lists hold the latest play call's frames only. The replay
    // sets the clock to each frame's stamp, so the first pass's clock is put
    // back before the next play call (its cycle count and seconds go on from
    // there); the run ends with the last frame's stamp, as after a replay.
    engine_->resetSid();
    FrameReplay replay(clock_, engine_->memory(), engine_->voices(), engine_->envelopeTables(), settings_.checkEnvelope,
                       tracker_.sounds(), ownPitchUnderSync);
    std::uint32_t lastSecond = 0;
    for (ConversionClock captureClock = clock_; captureClock.wholeSeconds() < static_cast<std::uint32_t>(seconds);) {
        checkFrameCount(seconds);
        for (int sid = 0; sid < sidCount_; ++sid) frames_[static_cast<std::size_t>(sid)].clear();
        clock_ = captureClock;
        frameStep();
        captureClock = clock_;
        replayFrame(replay, 0);
        if (captureClock.seconds != lastSecond) {
            lastSecond = captureClock.seconds;
            // The second went through both passes: both its values, in
            // turn, so that a sink sees every step as from two passes.
            const int done = 2 * static_cast<int>(captureClock.wholeSeconds());
            report(done - 1);
            report(done);
        }
    }
    finishCapture();
}

void Converter::replayFrame(FrameReplay& replay, std::size_t index) {
    if (sidCount_ == 1) {
        replay.replay(frames_[0][index], *writer_);
        return;
    }
    std::array<const CapturedFrame*, kMaxSidCount> sidFrames{};
    for (int sid = 0; sid < sidCount_; ++sid)
        sidFrames[static_cast<std::size_t>(sid)] = &frames_[static_cast<std::size_t>(sid)][index];
    replay.replay(std::span(sidFrames.data(), static_cast<std::size_t>(sidCount_)), *writer_);
}

void Converter::checkFrameCount(int seconds) const {
    if (capturedFrames_ >= kMaxFrames)  // a CIA tune that sped up beyond the estimate
        throw Error(Error::kRunningTimeTooLong, "Running time too long: the tune plays more than " +
                                                    std::to_string(kMaxFrames) + " frames in " +
                                                    std::to_string(seconds) + " seconds");
}

CapturedFrame& Converter::captureStep() {
    std::vector<CapturedFrame>& frames = frames_[0];
    CapturedFrame& frame = frames.emplace_back();
    frame.seconds = static_cast<std::int32_t>(clock_.wholeSeconds());
    frame.microseconds = static_cast<std::int32_t>(clock_.microseconds);
    captureFrame(engine_->memory(), frame);
    ++capturedFrames_;

    // The tracker reads the frame's gate-write flags; the voices' records
    // are the replay's.
    if (trackNotes_) {
        for (int v = 0; v < kVoiceCount; ++v) {
            tracker_.onsetStep(v, previousControl_[static_cast<std::size_t>(v)], frames);
            previousControl_[static_cast<std::size_t>(v)] = frame.control(v);
        }
    }
    if (sidCount_ > 1) [[unlikely]]
        captureExtraSids(frame);
    return frame;
}

void Converter::captureExtraSids(const CapturedFrame& first) {
    C64Memory& memory = engine_->memory();
    for (int sid = 1; sid < sidCount_; ++sid) {
        std::vector<CapturedFrame>& frames = frames_[static_cast<std::size_t>(sid)];
        CapturedFrame& frame = frames.emplace_back();
        frame.seconds = first.seconds;
        frame.microseconds = first.microseconds;
        captureExtraSid(memory, sid - 1, frame);
        for (int local = 0; local < kVoiceCount && trackNotes_; ++local) {
            const auto v = static_cast<std::size_t>(sid * kVoiceCount + local);
            tracker_.onsetStep(static_cast<int>(v), previousControl_[v], frames);
            previousControl_[v] = frame.control(local);
        }
    }
}

void Converter::machineCapture(int seconds, const std::function<void(int)>& report) {
    // Machine time: a frame wherever the session ends one, stamped with its
    // cycle; a frame's envelope ticks are those up to the next frame (or the
    // end of the running time), counted from the start so none get lost.
    MachineSession& session = engine_->machineSession();
    const std::uint64_t clockHz = engine_->cpuClockHz();
    const std::uint64_t sampleRate = engine_->readConfig().sampleRate;
    const std::uint64_t end = static_cast<std::uint64_t>(seconds) * clockHz;
    const auto ticksAt = [&](std::uint64_t cycle) { return cycle * sampleRate / clockHz; };
    std::uint64_t previousTicks = 0;
    std::uint64_t cycle = 0;
    std::uint32_t lastSecond = 0;
    while (session.runToFrame(end, cycle)) {
        checkFrameCount(seconds);
        const std::uint64_t ticks = ticksAt(cycle);
        if (!frames_[0].empty()) frames_[0].back().envelopeTicks = static_cast<std::int32_t>(ticks - previousTicks);
        previousTicks = ticks;
        clock_.setTime(static_cast<std::uint32_t>(cycle / clockHz),
                       static_cast<std::uint32_t>((cycle % clockHz) * 1'000'000 / clockHz));
        captureStep();
        if (clock_.seconds != lastSecond) {
            lastSecond = clock_.seconds;
            report(static_cast<int>(clock_.wholeSeconds()));
        }
    }
    if (!frames_[0].empty()) frames_[0].back().envelopeTicks = static_cast<std::int32_t>(ticksAt(end) - previousTicks);
    clock_.setTime(static_cast<std::uint32_t>(seconds), 0);
    report(seconds);  // the first pass ends with its last second, as with play calls
}

std::string Converter::machineReport() const {
    if (!engine_->machineMode()) return {};
    const MachineStats& stats = engine_->machineSession().stats();
    return "Machine time: " + std::to_string(stats.handlerFrames) + " frames at interrupt handler ends, " +
           std::to_string(stats.videoFrames) + " at video frames; " + std::to_string(stats.irqEntries) + " IRQs, " +
           std::to_string(stats.nmiEntries) + " NMIs; " + std::to_string(stats.sampleHandlers) +
           " sample-playing handlers and " + std::to_string(stats.foldedHandlers) +
           " early handlers folded into the next frame; " + std::to_string(stats.handlersCut) +
           " handlers cut off after " + std::to_string(MachineSession::kHandlerInstructionLimit) + " instructions";
}

void Converter::frameStep() {
    // A tune that installed its own interrupt handler is called the way the
    // machine would call it (see EmuEngine::playEntry).
    const EmuEngine::PlayEntry entry = engine_->playEntry();
    engine_->runRoutine(entry.address, entry.port, 0, 0, 0);
    CapturedFrame& frame = captureStep();

    // A CIA-timed song may change its timer in the play call; the new frame
    // length and tick count already apply to this frame.
    if (engine_->songStart().songSpeed == EmuEngine::kCiaSpeed) engine_->retimeCia();
    frame.envelopeTicks = static_cast<std::int32_t>(engine_->nextFrameTicks());
    const std::uint32_t clockHz = engine_->cpuClockHz();
    if (clockHz != clockHz_) {
        clockHz_ = clockHz;
        microsecondsPerCycle_ = ConversionClock::microsecondsPerCycle(clockHz);
    }
    clock_.advanceFrame(engine_->frameCycles(), clockHz, microsecondsPerCycle_);
}

}  // namespace BackEnd

}  // namespace resonote
