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
//   envelopeUpdate(voice 0, 1, 2)            only with check envelope on
//   setFilter
//   per voice 0, 1, 2: gateOff | gateHeld | setSound + gateOn
//   endFrame
//
// noteOn, noteOff and envelopeLevel are called only by the writers' own
// code; digiStart and digiStop are not called by the run. Writers never
// throw; openFile is their only way to report a failure.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "writers/conversion_clock.h"
#include "writers/note_table.h"
#include "writers/sound_record.h"
#include "writers/voice_values.h"

namespace resonote {

class OutputWriter {
public:
    // The clock belongs to the run and must outlive the writer.
    explicit OutputWriter(const ConversionClock& clock) : clock_(clock) {}
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Creates the output file (binary, truncated) and writes what belongs at
    // its start; false when the file cannot be created.
    virtual bool openFile(const std::string& path, const std::string& title) = 0;
    // Writes what is still held and closes the file; always true.
    virtual bool finish() = 0;
    // Warnings collected during the conversion (may be empty).
    virtual std::string reportText() const = 0;
    virtual void beginFrame() = 0;
    // cutoff: 11 bits; resonance 0..15; routing: bits 0..2 = voices 1..3;
    // mode: 0x10 low-pass, 0x20 band-pass, 0x40 high-pass.
    virtual void setFilter(int cutoff, int resonance, int routing, int mode) = 0;
    virtual void setSound(int voice, int soundIndex, const SoundRecord& sound) = 0;
    virtual void endFrame() = 0;
    virtual void gateHeld(const VoiceValues& state, int voice) = 0;
    virtual void gateOn(const VoiceValues& state, int voice) = 0;
    virtual void gateOff(const VoiceValues& state, int voice) = 0;
    virtual void noteOn(int channel, int note, int velocity, int voice, std::uint32_t frequency) = 0;
    virtual void noteOff(int channel, const char* text, int voice) = 0;
    virtual void envelopeLevel(int channel, int level) = 0;
    virtual void digiStart(int channel, std::uint16_t sample) = 0;
    virtual void digiStop(int channel, std::uint16_t sample) = 0;
    virtual void envelopeUpdate(const VoiceValues& state, int voice) = 0;

    virtual ~OutputWriter() = default;

    // The run advances the clock in the first pass and sets it in the
    // replay; writers only read it.
    const ConversionClock& clock() const { return clock_; }
    const NoteTable& noteTable() const { return noteTable_; }

protected:
    // Opens `path` for writing in binary mode (no newline translation),
    // truncating it; false when the stream is in a failed state afterwards.
    bool openStream(const std::string& path) {
        output_ = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        return static_cast<bool>(*output_);
    }
    void closeStream() {
        if (output_) output_->close();
    }
    std::ofstream& output() { return *output_; }
    bool hasOutput() const { return output_ != nullptr && output_->is_open(); }

    const ConversionClock& clock_;
    NoteTable noteTable_;

private:
    std::unique_ptr<std::ofstream> output_;
};

}  // namespace resonote
