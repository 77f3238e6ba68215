// BackEnd::Converter: one conversion of one song into one output file.
//
//   BackEnd::Converter converter;
//   converter.configure(settings);       // BackEnd::Error 0 or 1
//   converter.initSong(tune, song);      // BackEnd::Error 1
//   converter.run(path, overwrite, &sink);  // BackEnd::Error 2 (file exists) or 3; 7 when the sink cancels
//
// The run has two passes. The first emulates the tune one play call (one
// frame) at a time for the running time, keeps a CapturedFrame of the SID
// registers after every call (one per SID for a tune with two or three) and
// lets the NoteTracker follow the notes.
// Between the passes the sounds found get MIDI channels. The second pass
// replays the frames into the writer (TextDumpWriter or MidiWriter), which
// produces the file. A writer that takes no sounds (the text dump, see
// OutputWriter::usesSounds) is given each frame right after its play call
// instead, in the same order of calls, and no frame list is kept; such a run
// follows no notes (tracker() finds no sounds, channelTable() is empty).
// Errors 2 and 3 come before any emulation, so after one of them run() may
// be called again.
//
// A converter is used from one thread; converters share nothing, so several
// may run at once on different threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "c64/song_start.h"
#include "core/captured_frame.h"
#include "core/conversion_error.h"
#include "core/conversion_settings.h"
#include "core/note_tracker.h"
#include "core/progress_sink.h"
#include "writers/channel_table.h"
#include "writers/conversion_clock.h"

namespace resonote {

class EmuEngine;
class OutputWriter;
class Tune;

class FrameReplay;

namespace BackEnd {

class Converter {
public:
    // The first pass keeps every frame in memory (76 bytes each). Running
    // times that would need more frames than this fail at the start of the
    // run, before anything is written, with Error::kRunningTimeTooLong:
    // 4M frames are 23 hours of a 50 Hz song, about 300 MiB. The bound is
    // the same for a run that keeps no frames, so that both outputs of a
    // song take the same running times.
    static constexpr std::size_t kMaxFrames = std::size_t{1} << 22;

    using WriterFactory = std::function<std::unique_ptr<OutputWriter>(const ConversionSettings&, const ChannelTable&,
                                                                      const ConversionClock&)>;

    Converter();
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void configure(const ConversionSettings& settings);
    void initSong(Tune& tune, int song);
    void run(const std::string& outputPath, bool overwrite, ProgressSink* sink = nullptr);

    // The writer of the latest run (null before the first); it stays until
    // the next run or the converter's end.
    OutputWriter* writer() const { return writer_.get(); }
    const ConversionSettings& settings() const { return settings_; }
    const NoteTracker& tracker() const { return tracker_; }
    const ChannelTable& channelTable() const { return channels_; }
    // The time of the latest run; the run hands it to its writer.
    const ConversionClock& clock() const { return clock_; }
    // For an RSID tune, what machine time did (frames, interrupts, sample
    // handlers, handlers cut off at the bound); empty for other tunes.
    std::string machineReport() const;
    // The attempt of the channel assignment that succeeded, -1 when none did.
    int channelAttempt() const { return channelAttempt_; }
    // What the engine found when initSong started the song.
    const SongStart& songStart() const;
    // Frames of the latest run's first pass.
    std::size_t frameCount() const { return frameCount_; }
    EmuEngine& engine() { return *engine_; }

    // Replaces the writer the run constructs (tests: a recording writer).
    void setWriterFactory(WriterFactory factory) { writerFactory_ = std::move(factory); }

private:
    void createWriter();
    void frameStep();
    // Throws when the frames would not fit into memory.
    void checkFrameCount(int seconds) const;
    // Appends a frame of the SID state as it stands, stamped with the clock.
    CapturedFrame& captureStep();
    // The second and third SID's frames of the play call whose first frame
    // is `first`, and their voices' note steps.
    void captureExtraSids(const CapturedFrame& first);
    // The first pass of an RSID tune: machine time cut into frames.
    void machineCapture(int seconds, const std::function<void(int)>& report);
    // Replays the frame at `index` of every SID's list into the writer.
    void replayFrame(FrameReplay& replay, std::size_t index);
    // Both passes at once, frame by frame, for a writer that takes no sounds.
    void streamFrames(int seconds, bool ownPitchUnderSync, const std::function<void(int)>& report);
    // After the first pass: the notes still open end, the sounds get channels.
    void finishCapture();
    // Puts the finished file in place (or throws why not).
    void finishRun(const std::string& outputPath);

    std::unique_ptr<EmuEngine> engine_;
    Tune* tune_ = nullptr;
    ConversionClock clock_;
    std::unique_ptr<OutputWriter> writer_;
    ConversionSettings settings_;
    // The frames of each SID of the song, the first SID's first; all lists
    // hold the same play calls.
    std::array<std::vector<CapturedFrame>, kMaxSidCount> frames_;
    int sidCount_ = 1;
    NoteTracker tracker_;
    ChannelTable channels_;
    WriterFactory writerFactory_;
    int channelAttempt_ = 0;
    std::size_t frameCount_ = 0;
    std::size_t capturedFrames_ = 0;  // play calls of this run so far
    bool trackNotes_ = true;          // whether the run's writer takes sounds
    // Each voice's control register after the previous play call.
    std::array<std::uint8_t, kMaxVoiceCount> previousControl_{};
    // ConversionClock::microsecondsPerCycle of the CPU clock named here.
    std::uint32_t clockHz_ = 0;
    double microsecondsPerCycle_ = 0;
};

}  // namespace BackEnd

}  // namespace resonote
