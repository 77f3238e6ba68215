// TextDumpWriter: the SID registers of every frame as one line of text.
//
// Seventeen header lines, then per replayed frame the time, three voice
// columns (note, frequency, pulse width, waveform, envelope bytes, envelope
// level) and the filter state: 107 characters and a line feed. The format is
// read by people and diffed by scripts, so every byte is fixed.
//
// A tune for two or three SIDs has three more voice columns per extra SID
// ("Voice 4" to "Voice 9") and then one filter column per SID ("Filter 1",
// "Filter 2", ...), whose voice marks are the voice numbers 1 to 9.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "writers/output_writer.h"
#include "writers/text_block.h"
#include "writers/writer_options.h"

namespace resonote {

// One SID's filter as setFilter reports it.
struct FilterState {
    int cutoff = 0;
    int resonance = 0;
    int routing = 0;
    int mode = 0;
};

class TextDumpWriter final : public OutputWriter {
public:
    TextDumpWriter(const WriterOptions& settings, const ConversionClock& clock);
    // Writes the lines still held (a run that ended by an exception).
    ~TextDumpWriter() override;

    bool openFile(const std::string& path, const std::string& title) override;
    bool finish() override;
    std::string reportText() const override { return {}; }
    void beginFrame() override;
    void setFilter(int sid, int cutoff, int resonance, int routing, int mode) override;
    void setSound(int, int, const SoundRecord&, bool) override {}
    void endFrame() override;
    void gateHeld(const VoiceValues& state, int voice) override;
    void gateOn(const VoiceValues& state, int voice) override;
    void gateOff(const VoiceValues& state, int voice) override { gateHeld(state, voice); }
    void noteOn(int channel, int note, int velocity, int voice, std::uint32_t frequency) override;
    void noteOff(int channel, const char* text, int voice) override;
    void envelopeLevel(int, int) override {}
    void envelopeUpdate(const VoiceValues&, int) override {}
    bool usesSounds() const override { return false; }

    // The 17 header lines for a title, as openFile writes them.
    static std::string headerText(const std::string& title, bool hundredths, int sidCount = 1);

private:
    void writeNoteStart(const VoiceValues& state, int voice);
    void writeNoteField(std::uint32_t frequency, int voice);
    void writeDataFields(const VoiceValues& state);
    void endLine();
    void writePending();

    WriterOptions settings_;
    // Per voice, the re-triggers left to the current note with a custom
    // pitch-to-note count: set to the count at the voice's note start, one
    // used by every pitch change shown as a new note.
    std::array<std::int32_t, kMaxVoiceCount> noteBudget_{};
    std::array<bool, kMaxVoiceCount> pendingStart_{};
    std::array<std::uint32_t, kMaxVoiceCount> lastFrequency_{};
    std::array<std::uint32_t, kMaxVoiceCount> lastNote_{};
    std::array<FilterState, kMaxSidCount> filters_{};
    int sidCount_ = 1;
    // Finished lines not yet written, and the line being built. The lines
    // are written and flushed in blocks (TextBlock::kFlushSize): a flush per
    // line costs a system call per frame, a third of the time of a whole
    // conversion. Every line finished before an exception still reaches the
    // file, through finish() or the destructor.
    TextBlock block_;
};

}  // namespace resonote
