// OutputWriter: the interface through which a conversion produces its file.
//
// The run constructs one writer per conversion (TextDumpWriter or
// MidiWriter) and hands it the conversion's clock, opens it, advances the
// clock during the first pass, drives the writer frame by frame during the
// replay and finishes it. Everything a writer is given is a record of this
// folder (VoiceValues, SoundRecord, ChannelTable, WriterOptions,
// ConversionClock), so the writers know nothing of the layers that feed them. The replay's order of
// calls for every frame is fixed and both writers rely on it:
//
//   clock set from the frame's time stamp
//   beginFrame
//   envelopeUpdate(voice 0, 1, 2, ...)       only with check envelope on
//   setFilter(SID 0, 1, ...)
//   per voice 0, 1, 2, ...: gateOff | gateHeld | setSound + gateOn
//   endFrame
//
// A tune for two or three SIDs (WriterOptions::sidCount) has voices 0..5 or
// 0..8, the first SID's first, and a filter per SID.
//
// noteOn, noteOff and envelopeLevel are called only by the writers' own
// code. Writers never throw; openFile and finish report failures through
// their result and outputFile().error().
//
// The file is an OutputFile: it appears under its name only when finish()
// has written it whole; a writer destroyed or discarded before leaves
// nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "writers/conversion_clock.h"
#include "writers/note_table.h"
#include "writers/output_file.h"
#include "writers/sound_record.h"
#include "writers/voice_values.h"

namespace resonote {

class OutputWriter {
public:
    // The clock belongs to the run and must outlive the writer.
    explicit OutputWriter(const ConversionClock& clock) : clock_(clock) {}
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Creates the output file and writes what belongs at its start; false
    // when the file cannot be created. "-" is the standard output.
    virtual bool openFile(const std::string& path, const std::string& title) = 0;
    // The tune's author and copyright line, given before openFile; only the
    // General MIDI file carries them.
    virtual void setTuneCredits(const std::string& /*author*/, const std::string& /*copyright*/) {}
    // Writes what is still held, closes the file and puts it under its name;
    // false when a write or the rename failed.
    virtual bool finish() = 0;
    // Warnings collected during the conversion (may be empty).
    virtual std::string reportText() const = 0;
    // After finish(): what the user should hear of even when not asking for
    // the report, in one line (empty when nothing). The MIDI writer says so
    // when its file has no notes.
    virtual std::string warningText() const { return {}; }
    virtual void beginFrame() = 0;
    // The filter of SID `sid` (0 = the first): cutoff 11 bits; resonance
    // 0..15; routing: bits 0..2 = that SID's three voices; mode: 0x10
    // low-pass, 0x20 band-pass, 0x40 high-pass.
    virtual void setFilter(int sid, int cutoff, int resonance, int routing, int mode) = 0;
    // The sound of the note that starts on the voice (index -1: none), and
    // whether the note opens mostly with noise (a drum hit).
    virtual void setSound(int voice, int soundIndex, const SoundRecord& sound, bool noiseNote) = 0;
    virtual void endFrame() = 0;
    virtual void gateHeld(const VoiceValues& state, int voice) = 0;
    virtual void gateOn(const VoiceValues& state, int voice) = 0;
    virtual void gateOff(const VoiceValues& state, int voice) = 0;
    virtual void noteOn(int channel, int note, int velocity, int voice, std::uint32_t frequency) = 0;
    virtual void noteOff(int channel, const char* text, int voice) = 0;
    virtual void envelopeLevel(int channel, int level) = 0;
    virtual void envelopeUpdate(const VoiceValues& state, int voice) = 0;
    // Whether setSound's sound index and noise flag matter to the writer.
    // They are known only when a note has ended, so a writer that ignores
    // them (the text dump) can be given every frame right after its play
    // call, without the run keeping all frames for a second pass.
    virtual bool usesSounds() const { return true; }
    // The number of play calls the replay is about to give, told before the
    // first: a writer that keeps what it makes of them may set room aside.
    virtual void expectFrames(std::size_t /*frames*/) {}

    virtual ~OutputWriter() = default;

    // The run advances the clock in the first pass and sets it in the
    // replay; writers only read it.
    const ConversionClock& clock() const { return clock_; }
    const NoteTable& noteTable() const { return noteTable_; }

    // Whether finish() may replace an existing file of the output's name
    // (the default); without, it fails when the name is taken.
    void setReplaceExisting(bool replace) { replaceExisting_ = replace; }
    // The file and the reason of its last failure.
    const OutputFile& outputFile() const { return output_; }
    // Gives up the output: nothing is left under its name or a temporary one.
    void discardOutput() { output_.discard(); }

protected:
    // Opens `path` for writing; "-" is the standard output.
    bool openStream(const std::string& path) { return path == "-" ? output_.openStandardOutput() : output_.open(path); }
    // True when nothing was open: a writer whose file could not be created
    // has nothing to finish.
    bool closeStream() { return !output_.isOpen() || output_.commit(replaceExisting_); }
    std::ostream& output() { return output_.stream(); }
    bool hasOutput() const { return output_.isOpen(); }

    const ConversionClock& clock_;
    NoteTable noteTable_;

private:
    OutputFile output_;
    bool replaceExisting_ = true;
};

}  // namespace resonote
