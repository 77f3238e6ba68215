// MidiWriter: the conversion's Standard MIDI File.
//
// The replay reports what each SID voice does frame by frame; the writer
// turns that into note, pitch-wheel, controller and program events on the
// channel that the channel assignment gave the voice's current sound. A note
// starts at a rising gate and ends when the gate falls or, with the envelope
// followed, when the voice has become inaudible; a pitch that moves while the
// gate is held becomes pitch-wheel events or, with pitch to note, new notes.
// All events are kept in memory with their real times and written by
// finish(), after the tempo detection has fixed the beat grid.
//
//   MidiWriter writer(settings, channelTable, clock);  // table filled later by the run
//   writer.openFile("tune.mid", "Title");        // header and text events
//   ... replay: beginFrame, envelopeUpdate, setFilter, gate*, endFrame ...
//   writer.finish();                             // note-offs, tempo, track
//
// With the General MIDI option the same notes are written as a format-1
// file for sequencers and GM synths (see gm_recorder.h and gm_file.h):
// drums on channel 10 instead of dropped, programs chosen per sound, a
// pitch-bend range of at most 12 semitones and, when asked, notes snapped to
// the beat grid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/channel_table.h"
#include "writers/gm_recorder.h"
#include "writers/midi_event.h"
#include "writers/output_writer.h"
#include "writers/sound_record.h"
#include "writers/tempo_detector.h"
#include "writers/tick_converter.h"

namespace resonote {

class MidiWriter final : public OutputWriter {
public:
    static constexpr int kChannelCount = 16;
    static constexpr int kPercussionChannel = ChannelTable::kPercussionChannel;
    static constexpr int kKeyOffset = 12;         // note 48 (C in octave 4) is key 60
    static constexpr std::uint8_t kProgram = 87;  // General MIDI "Lead 8 (bass + lead)"
    static constexpr std::uint8_t kPulseWidthController = 110;
    static constexpr std::uint8_t kEnvelopeController = 111;

    // The channel table belongs to the run, which fills it between the two
    // passes; it must outlive the writer's replay.
    MidiWriter(const WriterOptions& settings, const ChannelTable& channels, const ConversionClock& clock);

    static constexpr int kGeneralMidiBendRange = 12;  // what GM synths honour

    bool openFile(const std::string& path, const std::string& title) override;
    void setTuneCredits(const std::string& author, const std::string& copyright) override;
    bool finish() override;
    std::string reportText() const override;
    std::string warningText() const override;
    void beginFrame() override {}
    void setFilter(int, int, int, int, int) override {}
    void setSound(int voice, int soundIndex, const SoundRecord& sound, bool noiseNote) override;
    void endFrame() override {}
    void gateHeld(const VoiceValues& state, int voice) override;
    void gateOn(const VoiceValues& state, int voice) override;
    void gateOff(const VoiceValues& state, int voice) override { gateHeld(state, voice); }
    void noteOn(int channel, int note, int velocity, int voice, std::uint32_t frequency) override;
    // Most calls come for a voice whose note has already ended: that check
    // is inlined where the writer calls it itself, and only a sounding note
    // pays for the call.
    void noteOff(int channel, const char*, int voice) override {
        if (validChannel(channel) && currentNoteOn_[static_cast<std::size_t>(voice)] != kNoEvent)
            endSoundingNote(channel, voice);
    }
    void envelopeLevel(int channel, int level) override;
    void envelopeUpdate(const VoiceValues& state, int voice) override;
    void expectFrames(std::size_t frames) override;

    // For tests and the benchmark.
    const std::vector<MidiEvent>& events() const { return events_; }
    int pitchExceededCount() const { return pitchExceededCount_; }
    // Notes started again because a glide left the wheel's range.
    int restrikeCount() const { return restrikeCount_; }
    const TickConverter& tickConverter() const { return ticks_; }

private:
    static constexpr std::size_t kNoEvent = SIZE_MAX;
    static constexpr std::array<std::size_t, kMaxVoiceCount> noEvents() {
        std::array<std::size_t, kMaxVoiceCount> none{};
        none.fill(kNoEvent);
        return none;
    }

    struct Voice {
        int channel = -1;
        int soundIndex = -1;
        SoundRecord sound;
        bool noiseNote = false;  // the current note opens mostly with noise
        bool pendingStart = false;
    };

    struct Channel {
        std::uint32_t referenceFrequency = 0;
        int lastNote = 0;
        int lastWheel = 0;
        int lastPulseWidth = 0;
        int lastEnvelope = 0;
        std::vector<std::size_t> sounding;  // note-on events (indexes into events_), oldest first
    };

    // Wheel values already computed, direct-mapped by the two frequencies.
    // A held note keeps its pitch or moves through the few values of its
    // vibrato, and the two logarithms per frame are the writer's main cost.
    struct WheelMemo {
        std::uint32_t current = 0;
        std::uint32_t reference = 0;
        int value = -1;  // the value for 0 and 0, so empty slots are right too
    };
    static constexpr std::size_t kWheelMemoSize = 256;

    bool muted(int voice) const { return muted_[static_cast<std::size_t>(voice)]; }
    int wheelValue(std::uint32_t current, std::uint32_t reference);
    static bool validChannel(int channel) { return channel >= 0 && channel < kChannelCount; }
    void endSoundingNote(int channel, int voice);
    void add(const MidiEvent& event) { events_.push_back(event); }
    void initialiseChannels();
    // The first note of the file: the music's tick 0.
    void beginMusic();
    void startDrum(const VoiceValues& state, int voice);
    bool finishGeneralMidi();
    void sendPitchWheel(int channel, int value);
    void sendPulseWidth(int channel, int width);
    // Starts the voice's note again at its new pitch; the budgets belong to
    // the note that is still going on.
    void retrigger(const VoiceValues& state, int voice);
    // Decrements a budget; true when it was already used up (0 or less).
    static bool spend(int& budget) { return budget-- <= 0; }
    void finalNoteOffs();
    // A note start that got no MIDI note for its noise; `keepingMode` is the
    // lowest noise mode that would have given it one.
    void noteLeftAsNoise(int keepingMode);

    const WriterOptions settings_;
    const ChannelTable& channelTable_;
    TickConverter ticks_;
    TempoDetector tempoDetector_;

    int pitchExceededCount_ = 0;
    int restrikeCount_ = 0;
    int noteOnCount_ = 0;
    int noiseModeKeepingNotes_ = 0;  // 0: no note was left out for its noise
    int noteBudget_ = 0;
    int wheelBudget_ = 0;
    bool firstNote_ = true;
    std::array<Voice, kMaxVoiceCount> voices_{};
    std::array<bool, kMaxVoiceCount> muted_{};  // per voice: left out of the file
    std::array<std::size_t, kMaxVoiceCount> currentNoteOn_ = noEvents();
    std::array<Channel, kChannelCount> channels_{};
    std::array<WheelMemo, kWheelMemoSize> wheelMemo_{};
    std::vector<MidiEvent> events_;
    std::vector<std::uint8_t> file_;  // from openFile() to finish()

    gm::Recorder gm_;  // used only with settings_.generalMidi
    std::string title_;
    std::string author_;
    std::string copyright_;
};

}  // namespace resonote
