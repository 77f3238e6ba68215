// MidiWriter's event generation, driven the way the replay drives it: notes,
// channel initialisation, muting, the percussion channel, pitch to note and
// pitch to wheel, the envelope thresholds, speed scale, tempo detection and
// the files that come out. Every file is read back by the strict reader and
// by midicsv.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/conversion_settings.h"
#include "writers/channel_table.h"
#include "writers/midi_file_reader.h"
#include "writers/midi_option_limits.h"
#include "writers/midi_writer.h"
#include "writers/note_table.h"
#include "writers/sound_record.h"
#include "writers/voice_values.h"

using namespace resonote;

namespace {

using Bytes = std::vector<std::uint8_t>;
using midi_test::TrackEvent;

// A note table index is 12 below the MIDI key, so entry 49, used further down for C#4, comes out
// as key 61.
constexpr std::uint32_t kC4 = 4455;  // note 48, key 60

// The sequence holds waveform bits as they stand in the high half of the control byte: 0x40 is
// pulse, 0x80 is noise.
SoundRecord toneSound(int index) {
    SoundRecord s;
    s.index = index;
    s.count = 1;
    s.length = 1;
    s.sequence.push(0x40);
    return s;
}

// The sequence is emptied first, or the pulse step from toneSound would stay in front and make
// this a tone with noise instead of pure noise.
SoundRecord noiseSound(int index) {
    SoundRecord s = toneSound(index);
    s.sequence = {};
    s.sequence.push(0x80);
    s.hasNoise = true;
    return s;
}

// A snare into a tone: noise first, then pulse.
SoundRecord noiseThenTone(int index) {
    // The length follows the two steps pushed here; toneSound leaves it at 1.
    SoundRecord s = toneSound(index);
    s.sequence = {};
    s.sequence.push(0x80);
    s.sequence.push(0x40);
    s.hasNoise = true;
    s.length = 2;
    return s;
}

// The defaults describe a plainly sounding note: 0x41 is pulse with the gate bit set, at full
// level in sustain. Tests pass 0x40 for a released gate, 0x81 for noise and 0x01 for a gate
// without a waveform.
VoiceValues voice(std::uint32_t frequency, std::uint8_t control = 0x41, std::uint8_t level = 255,
                  std::uint8_t state = EnvelopeState::kSustain) {
    VoiceValues v;
    v.frequency = frequency;
    v.control = control;
    v.envelopeLevel = level;
    v.envelopeState = state;
    return v;
}

// Drives a MidiWriter by hand in place of the replay. A test adjusts settings and table, calls
// open(), moves the clock with at() before the calls that belong to that time, and ends with
// finish(), which closes the file and reads it back. The clock stays where the last at() put it,
// so that time also becomes the end of the track.
class MidiWriterTest : public ::testing::Test {
protected:
    // Gives each voice four channels of its own and steps over channel 9, the percussion channel:
    // voice 0 has 0 to 3, voice 1 has 4 to 7, and voice 2 has 8, 10, 11 and 12. The expected
    // status bytes in the tests follow from this, for example 0x91 for a note-on of voice 0 with
    // sound 1.
    void SetUp() override {
        settings.detectTempo = false;
        settings.tempo = 125.0f;  // 1250 us per tick at 384 PPQ
        table.reset(4);
        for (int v = 0; v < 3; ++v)
            for (int s = 0; s < 4; ++s) table.set(v, s, v * 4 + s < 9 ? v * 4 + s : v * 4 + s + 1);
        // The process id and the test name keep test processes that run at the same time from
        // writing to one file.
        path = std::filesystem::temp_directory_path() /
               ("resonote_midi_writer_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mid");
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    // May be called repeatedly in one test. The assignment destroys the previous writer before
    // openFile opens the same path again, so each call starts with an empty event list and a new
    // file.
    MidiWriter& open() {
        writer = std::make_unique<MidiWriter>(settings, table, clock);
        EXPECT_TRUE(writer->openFile(path.string(), "Test Tune"));
        return *writer;
    }
    // The clock takes whole seconds and the rest in microseconds: 1500 ms becomes 1 and 500000.
    void at(std::uint32_t milliseconds) { clock.setTime(milliseconds / 1000, (milliseconds % 1000) * 1000); }
    // Sound 3 stands for pure noise in these tests and the other indexes for a pulse tone. The
    // last argument of setSound says that the note opens mostly with noise. The sound has to be
    // set before gateOn, which decides from it whether and on which channel the note starts.
    void start(int v, int sound, const VoiceValues& state) {
        writer->setSound(v, sound, sound == 3 ? noiseSound(sound) : toneSound(sound), sound == 3);
        writer->gateOn(state, v);
    }
    // A note on voice 0 whose pitch moves through `steps`, one per frame.
    void playSlide(const std::vector<std::uint32_t>& steps) {
        // Needs at least one step. The first is played at the clock's present time and step i at
        // 20 * i ms, so the 21 steps of slide(2) end at 400 ms.
        start(0, 0, voice(steps[0]));
        for (std::size_t i = 1; i < steps.size(); ++i) {
            at(static_cast<std::uint32_t>(20 * i));
            writer->gateHeld(voice(steps[i]), 0);
        }
    }

    // Finishes the writer and reads the file back; every file must pass both
    // readers.
    midi_test::MidiFile finish() {
        // The writer has to finish before the file is read, since notes still sounding and the end
        // of track are written by then. The two readers are independent: a fault that one of them
        // overlooks can still be found by the other.
        EXPECT_TRUE(writer->finish());
        midi_test::MidiFile file;
        const std::string error = midi_test::parse(midi_test::readBytes(path), file);
        EXPECT_EQ(error, "");
        EXPECT_EQ(midi_test::midicsvComplaint(path), "");
        return file;
    }

    // The kind is the high half of the status byte, so one call drops that event type on all
    // channels. Chained calls with 0x90 and 0x80 remove the notes and leave wheel and controller
    // events.
    static std::vector<TrackEvent> without(const std::vector<TrackEvent>& events, std::uint8_t kind) {
        std::vector<TrackEvent> result;
        for (const auto& e : events)
            if ((e.bytes[0] & 0xF0) != kind) result.push_back(e);
        return result;
    }
    // Channel events after the 60 initialisation events.
    static std::vector<TrackEvent> music(const midi_test::MidiFile& file) {
        // The 60 events are four for each of the 15 channels other than 9. They are written only
        // once a note starts, so a file without notes has fewer, and its events are returned whole
        // rather than cut past their end.
        const auto events = file.channelEvents();
        if (events.size() < 60) return events;
        return {events.begin() + 60, events.end()};
    }

    // Members are destroyed in reverse order, so the writer goes before the clock, table and
    // settings it was built with. Keep it declared after them.
    ConversionSettings settings;
    ChannelTable table;
    ConversionClock clock;
    std::unique_ptr<MidiWriter> writer;
    std::filesystem::path path;
};

TEST_F(MidiWriterTest, FirstNoteIsPrecededBySixtyInitialisationEventsAndItsWheel) {
    open();
    at(1500);  // silence before the first note is left out of the file
    start(0, 0, voice(kC4));
    at(2000);
    writer->gateOff(voice(kC4, 0x40, 0), 0);
    const auto file = finish();

    const auto events = file.channelEvents();
    // 60 set-up events, then the wheel, the note-on and the note-off.
    ASSERT_EQ(events.size(), 63u) << midi_test::listing(file);
    std::size_t i = 0;
    for (int c = 0; c < 16; ++c) {
        if (c == 9) continue;
        const auto channel = static_cast<std::uint8_t>(c);
        // Each channel gets a program change, then controllers 101 and 100 at 0, which select the
        // pitch-bend range, and controller 6, which sets it to 96 semitones. The order matters,
        // because the data entry applies to the parameter selected before it.
        EXPECT_EQ(events[i++].bytes, (Bytes{static_cast<std::uint8_t>(0xC0 | channel), 87}));
        EXPECT_EQ(events[i++].bytes, (Bytes{static_cast<std::uint8_t>(0xB0 | channel), 101, 0}));
        EXPECT_EQ(events[i++].bytes, (Bytes{static_cast<std::uint8_t>(0xB0 | channel), 100, 0}));
        EXPECT_EQ(events[i++].bytes, (Bytes{static_cast<std::uint8_t>(0xB0 | channel), 6, 96}));
    }
    for (std::size_t k = 0; k < 60; ++k) EXPECT_EQ(events[k].tick, 0u) << k;
    // The wheel starts at 0 on every channel, so the note's centre goes out.
    EXPECT_EQ(events[60].bytes, (Bytes{0xE0, 0x00, 0x40}));
    EXPECT_EQ(events[61].bytes, (Bytes{0x90, 60, 127}));
    EXPECT_EQ(events[61].tick, 0u);
    // The level is 0 at gate off, yet the note-off carries the velocity 127 of its note-on.
    EXPECT_EQ(events[62].bytes, (Bytes{0x80, 60, 127}));
    EXPECT_EQ(events[62].tick, 400u);  // 0.5 s at 1250 us per tick

    // Header and the events written when the file was opened.
    EXPECT_EQ(file.division, 384);
    ASSERT_GE(file.events.size(), 4u);
    EXPECT_EQ(midi_test::describe(file.events[0]), "tick 0 (+0): track name \"Test Tune\"");
    EXPECT_EQ(file.events[1].bytes[1], 0x02);
    // 60,000,000 us a minute divided by 125 beats is 480000 us a quarter.
    EXPECT_EQ(midi_test::describe(file.events[2]), "tick 0 (+0): set tempo 480000");
    EXPECT_EQ(midi_test::describe(file.events[3]), "tick 0 (+0): time signature 4/4 24 8");
    EXPECT_EQ(midi_test::describe(file.events.back()), "tick 400 (+0): end of track");
}

TEST_F(MidiWriterTest, ConversionWithoutNotesIsStillAValidFile) {
    settings.detectTempo = true;
    open();
    for (std::uint32_t ms = 0; ms < 180000; ms += 20) {
        at(ms);
        writer->beginFrame();
        writer->gateOff(voice(0, 0), 0);
        writer->endFrame();
    }
    at(180000);
    const auto file = finish();
    ASSERT_EQ(file.events.size(), 5u) << midi_test::listing(file);
    EXPECT_EQ(midi_test::describe(file.events[2]), "tick 0 (+0): set tempo 600000");
    // The end of track counts from start mark 0: 180 s at 1562.5 us per tick.
    EXPECT_EQ(midi_test::describe(file.events[4]), "tick 115200 (+115200): end of track");
}

TEST_F(MidiWriterTest, RoomForThreeEventsAPlayCallPerSid) {
    // The event list of a long conversion is set aside before the replay, so
    // that it never grows (a growth copies it into fresh memory).
    settings.sidCount = 2;
    // Two SIDs with three events each make six a frame, hence the factor below.
    open();
    writer->expectFrames(180000);
    EXPECT_GE(writer->events().capacity(), 6u * 180000u);
    // A frame count no list can hold leaves the list as it is.
    const std::size_t before = writer->events().capacity();
    // Six times this count is beyond what size_t can hold, so a plain product would wrap round.
    // The request must be dropped without an exception and without touching the room already
    // reserved.
    writer->expectFrames(SIZE_MAX / 2);
    EXPECT_EQ(writer->events().capacity(), before);
}

// Feeds the muted voice a note that starts, bends in each frame and has controllers switched on,
// so each way of producing an event is tried. The count of exceeded pitches must stay 0 as well:
// muting has to come before the pitch is looked at.
TEST_F(MidiWriterTest, MutedVoiceProducesNoEventsAtAll) {
    settings.muteVoice[1] = true;
    settings.extraEvents = 1;
    open();
    for (std::uint32_t ms = 0; ms < 1000; ms += 20) {
        at(ms);
        writer->envelopeUpdate(voice(kC4 + ms), 1);
        if (ms == 0)
            start(1, 0, voice(kC4));
        else
            writer->gateHeld(voice(kC4 + ms * 4), 1);
    }
    const auto file = finish();
    EXPECT_TRUE(file.channelEvents().empty()) << midi_test::listing(file);
    EXPECT_EQ(writer->pitchExceededCount(), 0);
}

// The mute options name voices 1-3 of the first SID: voice 4 (the second
// SID's first voice) plays on with every one of them set, and a note on it
// is one like any other.
TEST_F(MidiWriterTest, ExtraSidVoicesAreNeverMuted) {
    settings.muteVoice = {true, true, true};
    settings.sidCount = 2;
    // Clears the fixture's channels and gives one to voice index 3 alone. Any event after the
    // set-up that is not on channel 5 would therefore come from the muted voice or from a wrong
    // lookup.
    table.reset(4);
    table.set(3, 0, 5);
    open();
    at(0);
    start(0, 0, voice(kC4));
    start(3, 0, voice(kC4));
    at(500);
    writer->gateOff(voice(kC4, 0x40), 3);
    const auto file = finish();
    const auto events = music(file);
    ASSERT_FALSE(events.empty()) << midi_test::listing(file);
    for (const auto& e : events) EXPECT_EQ(e.bytes[0] & 0x0F, 5) << midi_test::listing(file);
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const TrackEvent& e) { return (e.bytes[0] & 0xF0) == 0x90; }),
        1);
}

// Channel 9 is left out of the 60 set-up events, but the note itself is handled like others:
// wheel, note-on and note-off all go out with 9 in the low half of the status byte.
TEST_F(MidiWriterTest, PercussionChannelGetsNotesButNoSetUp) {
    settings.noiseMode = 3;
    table.set(0, 3, 9);
    open();
    start(0, 3, voice(20000, 0x81));
    at(100);
    writer->gateOff(voice(20000, 0x80, 0), 0);
    const auto file = finish();
    const auto events = file.channelEvents();
    ASSERT_EQ(events.size(), 63u) << midi_test::listing(file);
    for (std::size_t i = 0; i < 60; ++i) EXPECT_NE(events[i].bytes[0] & 0x0F, 9) << midi_test::describe(events[i]);
    EXPECT_EQ(events[60].bytes[0], 0xE9);
    EXPECT_EQ(events[61].bytes[0], 0x99);
    EXPECT_EQ(events[62].bytes[0], 0x89);
}

TEST_F(MidiWriterTest, NoiseSoundsBelowNoiseMode2GetNoNote) {
    settings.noiseMode = 1;
    open();
    start(0, 3, voice(20000, 0x81));  // pure noise
    // A note that opens mostly with noise, whatever its sound's waveforms.
    writer->setSound(1, 0, toneSound(0), true);
    // This voice plays a pulse at a proper pitch, so the flag passed to setSound is the one thing
    // that keeps it silent.
    writer->gateOn(voice(kC4, 0x41), 1);
    writer->setSound(2, 1, noiseThenTone(1), true);
    writer->gateOn(voice(20000, 0x81), 2);
    at(20);
    // The tone that follows the noise must not start the note late: with the flag set the note is
    // refused at gateOn. With the flag clear the same sound is merely delayed, as
    // NoiseAttackDelaysTheNoteUntilTheToneComesIn shows.
    writer->gateHeld(voice(kC4, 0x41), 2);
    const auto file = finish();
    EXPECT_TRUE(file.channelEvents().empty()) << midi_test::listing(file);
    // The pure noise alone would need mode 3, the two flagged notes need mode 2. With both kinds
    // refused, the text names the lower mode.
    EXPECT_EQ(writer->warningText(), "no notes; its notes are noise sounds, which Noise_Mode=2 keeps");
}

TEST_F(MidiWriterTest, ATonalNoteWithNoiseInItsSoundIsANote) {
    // A bass whose sound has a noise frame every few frames (pulse, noise,
    // pulse, noise): its note opens with the tone, so it is played.
    settings.noiseMode = 1;
    open();
    SoundRecord bass = noiseThenTone(1);
    // The steps from noiseThenTone are dropped, because this sound has to open with the tone.
    bass.sequence = {};
    for (const unsigned w : {0x40u, 0x80u, 0x40u, 0x80u}) bass.sequence.push(static_cast<std::uint8_t>(w));
    bass.length = 4;
    writer->setSound(0, 1, bass, false);
    writer->gateOn(voice(kC4, 0x41), 0);
    at(20);
    // The noise frame has no pitch: no wheel event, the note holds.
    writer->gateHeld(voice(30000, 0x81), 0);
    at(40);
    writer->gateHeld(voice(kC4, 0x41), 0);
    const auto file = finish();
    const auto events = music(file);
    // The wheel, the note-on and the note-off that finish() adds. If the noise frame's 30000 were
    // taken as a pitch, a bend or a second note would show up here.
    ASSERT_EQ(events.size(), 3u) << midi_test::listing(file);
    EXPECT_EQ(events[1].bytes, (Bytes{0x91, 60, 127}));
    EXPECT_EQ(events[2].bytes, (Bytes{0x81, 60, 127}));
    EXPECT_EQ(writer->warningText(), "");
}

TEST_F(MidiWriterTest, AFileWithoutNotesNamesTheNoiseModeThatKeepsThem) {
    struct Case {
        int noiseMode;
        int sound;  // 3: pure noise; 1: noise then tone
        bool noiseNote;
        const char* warning;
    };
    // The mode named depends on the sound and on the flag. Pure noise needs 3, a noise and tone
    // sound needs 2 when the note is flagged as opening with noise, and 1 when it is not. The last
    // case plays nothing, so there is no mode to name.
    const Case cases[] = {
        {1, 3, true, "no notes; its notes are noise sounds, which Noise_Mode=3 keeps"},
        {2, 3, true, "no notes; its notes are noise sounds, which Noise_Mode=3 keeps"},
        {1, 1, true, "no notes; its notes are noise sounds, which Noise_Mode=2 keeps"},
        {0, 1, false, "no notes; its notes are noise sounds, which Noise_Mode=1 keeps"},
        {0, 1, true, "no notes; its notes are noise sounds, which Noise_Mode=2 keeps"},
        {3, 0, false, "no notes"},  // nothing played at all
    };
    for (const auto& c : cases) {
        settings.noiseMode = c.noiseMode;
        // The channel table as the assignment leaves it for each mode.
        table.reset(4);
        // Noise with a tone has a channel from mode 1 on, pure noise only in mode 3, and then it
        // is the percussion channel. Below that the sound is left without a channel after reset.
        if (c.noiseMode >= 1) table.set(0, 1, 0);
        if (c.noiseMode >= 3) table.set(0, 3, 9);
        open();
        // Sound 0 means that the case plays no note at all.
        if (c.sound != 0) {
            writer->setSound(0, c.sound, c.sound == 3 ? noiseSound(3) : noiseThenTone(1), c.noiseNote);
            writer->gateOn(voice(30000, 0x81), 0);
        }
        finish();
        EXPECT_EQ(writer->warningText(), c.warning) << c.noiseMode << " " << c.sound;
    }
}

TEST_F(MidiWriterTest, NoiseAttackDelaysTheNoteUntilTheToneComesIn) {
    settings.noiseMode = 1;
    open();
    writer->setSound(0, 1, noiseThenTone(1), false);
    writer->gateOn(voice(30000, 0x81), 0);  // the noise part: pending
    // Not even the channel set-up has been written yet: it comes with the first note that really
    // starts.
    EXPECT_TRUE(writer->events().empty());
    at(40);
    writer->gateHeld(voice(kC4, 0x41), 0);  // the tone: the note starts now
    const auto events = music(finish());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].bytes, (Bytes{0x91, 60, 127}));
    // The start mark is set when the tone comes in, at 40 ms, not at gateOn, so the delayed note
    // still begins the file at tick 0.
    EXPECT_EQ(events[1].tick, 0u);
}

TEST_F(MidiWriterTest, HeldPitchMakesNotesOfTiesAndLeavesPassingPitchesOnTheWheel) {
    settings.pitchToNoteHold = 2;
    open();
    // steadyFrames tells for how many frames, counting this one, the pitch stays as it is.
    // Compared with a hold of 2, a value of 1 marks a passing pitch and 2 or more a pitch worth a
    // note.
    const auto held = [](std::uint32_t frequency, int steady) {
        VoiceValues v = voice(frequency);
        v.steadyFrames = static_cast<std::uint16_t>(steady);
        return v;
    };
    start(0, 0, held(kC4, 3));
    // A one-frame step to D4 and back (an arpeggio): the wheel.
    at(20);
    writer->gateHeld(held(5000, 1), 0);
    at(40);
    writer->gateHeld(held(kC4, 1), 0);
    // A tie to D4 that holds: a new note in the frame where it starts.
    at(60);
    writer->gateHeld(held(5000, 2), 0);
    at(80);
    // One steady frame is left, which is below the hold, but the pitch already is that of the
    // sounding note, so nothing is sent.
    writer->gateHeld(held(5000, 1), 0);
    const auto file = finish();
    std::vector<Bytes> notes;
    std::vector<std::uint64_t> ticks;
    for (const auto& e : music(file))
        if ((e.bytes[0] & 0xF0) == 0x90 || (e.bytes[0] & 0xF0) == 0x80) {
            notes.push_back(e.bytes);
            ticks.push_back(e.tick);
        }
    EXPECT_EQ(notes, (std::vector<Bytes>{{0x90, 60, 127}, {0x80, 60, 127}, {0x90, 62, 127}, {0x80, 62, 127}}))
        << midi_test::listing(file);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[2], 48u);  // 60 ms at 1.25 ms a tick
    // The wheel: centre, up to D4 for the passing frame, centre again.
    EXPECT_EQ(without(without(music(file), 0x90), 0x80).size(), 3u) << midi_test::listing(file);
}

// A note can stay pending over several frames. It needs both a frequency and a waveform: the first
// frame lacks the frequency, the second has a gate bit but no waveform, and the third has both.
TEST_F(MidiWriterTest, ZeroFrequencyOrNoWaveformDelaysTheNote) {
    open();
    start(0, 0, voice(0, 0x41));
    at(20);
    writer->gateHeld(voice(kC4, 0x01), 0);  // still no waveform: pending again
    at(40);
    writer->gateHeld(voice(kC4, 0x41), 0);
    const auto events = music(finish());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].bytes, (Bytes{0x90, 60, 127}));
}

// Four notes start 30 units sharp and each is counted once, while the four held frames add nothing
// to the count. Since the wheel stays at the centre, one wheel event before the first note serves
// all four.
TEST_F(MidiWriterTest, PitchToWheelNoneCountsEveryNoteStartAndSendsTheCentre) {
    settings.pitchToWheel = 0;
    open();
    for (int n = 0; n < 4; ++n) {
        at(static_cast<std::uint32_t>(n * 200));
        start(0, 0, voice(kC4 + 30));  // slightly sharp: a wheel value other than the centre
        at(static_cast<std::uint32_t>(n * 200 + 100));
        writer->gateHeld(voice(kC4 + 60), 0);  // no wheel events while held either
    }
    const auto file = finish();
    EXPECT_EQ(writer->pitchExceededCount(), 4);
    const auto wheels = without(without(music(file), 0x90), 0x80);
    ASSERT_EQ(wheels.size(), 1u) << midi_test::listing(file);
    EXPECT_EQ(wheels[0].bytes, (Bytes{0xE0, 0x00, 0x40}));
    EXPECT_EQ(writer->reportText(), "Warnings:\nPitch exceeded range  : 4 times.\n");
}

TEST_F(MidiWriterTest, NoteStartSendsTheWheelToTheExactPitch) {
    open();
    const std::uint32_t sharp = 4500;  // between C4 (4455) and C#4 (4720)
    start(0, 0, voice(sharp));
    const NoteTable notes;
    // The result is a 14-bit value with 8192 as the centre. It is sent as the low seven bits and
    // then the high seven, so the centre itself goes out as 0x00, 0x40.
    const int expected = notes.wheelValue(static_cast<float>(sharp), static_cast<float>(kC4), 96);
    const auto events = music(finish());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bytes,
              (Bytes{0xE0, static_cast<std::uint8_t>(expected & 0x7F), static_cast<std::uint8_t>(expected >> 7)}));
    EXPECT_GT(expected, 8192);
    EXPECT_EQ(writer->pitchExceededCount(), 0);
}

// A slide from C4 upwards in 10 steps per semitone.
std::vector<std::uint32_t> slide(int semitones) {
    // Yields semitones * 10 + 1 frequencies with both ends included: slide(2) has 21, from 4455 up
    // to about 5000, which is D4. Fractions are cut off, so a step can lie slightly below its
    // exact pitch.
    const NoteTable table;
    std::vector<std::uint32_t> steps;
    for (int i = 0; i <= semitones * 10; ++i)
        steps.push_back(static_cast<std::uint32_t>(kC4 * std::pow(table.semitoneRatio(), i / 10.0)));
    return steps;
}

// With a threshold of one semitone, the slide of two semitones gives the starting note and one
// more for each semitone reached.
TEST_F(MidiWriterTest, PitchToNoteAllTurnsASemitoneSlideIntoNewNotes) {
    settings.pitchToNote = -1;
    settings.pitchToNoteThreshold = 1;
    open();
    const auto steps = slide(2);
    playSlide(steps);
    const auto events = music(finish());
    std::vector<int> keys;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xF0) == 0x90) keys.push_back(e.bytes[1]);
    EXPECT_EQ(keys, (std::vector<int>{60, 61, 62}));
    // Each new note first ends the old one.
    int sounding = 0;
    // Counts notes in file order, so a note-on written before the note-off of its predecessor
    // would bring the count to 2.
    for (const auto& e : events) {
        if ((e.bytes[0] & 0xF0) == 0x90) ++sounding;
        if ((e.bytes[0] & 0xF0) == 0x80) --sounding;
        EXPECT_LE(sounding, 1);
    }
}

TEST_F(MidiWriterTest, PitchToNoteNoneBendsUntilTheRangeEndsThenStartsANewNote) {
    settings.pitchToNote = 0;
    settings.pitchBendSensitivity = 2;
    open();
    // The 31 steps reach three semitones. Step 20 is the last within the range of two; step 21, at
    // 2.1 semitones, is out of range and its nearest note is key 62.
    const auto steps = slide(3);
    playSlide(steps);
    const auto file = finish();
    const auto events = music(file);
    std::vector<int> keys;
    int wheelsBeforeSecondNote = 0;
    for (const auto& e : events) {
        if ((e.bytes[0] & 0xF0) == 0x90) keys.push_back(e.bytes[1]);
        // Counting starts after the first note-on, so the wheel event that precedes that note is
        // left out.
        if ((e.bytes[0] & 0xF0) == 0xE0 && keys.size() == 1) ++wheelsBeforeSecondNote;
    }
    // Two semitones of bend (20 steps, each a new wheel value), then beyond
    // the range a new note near the pitch reached.
    ASSERT_EQ(keys.size(), 2u) << midi_test::listing(file, 0, 400);
    EXPECT_EQ(keys[0], 60);
    EXPECT_EQ(keys[1], 62);
    EXPECT_GE(wheelsBeforeSecondNote, 20);
    // The range is left once. From key 62 the rest of the slide is about one semitone and fits the
    // range again.
    EXPECT_EQ(writer->pitchExceededCount(), 1);
}

// The slide has a start and ten moves. The start takes one of the three events allowed, two moves
// take the others, and the remaining moves leave the wheel where it is.
TEST_F(MidiWriterTest, CustomPitchToWheelLimitsTheWheelEventsPerNote) {
    settings.pitchToWheel = 3;
    open();
    const auto steps = slide(1);
    playSlide(steps);  // the note start spends one
    const auto events = without(without(music(finish()), 0x90), 0x80);
    // The centre at the start and two bends.
    EXPECT_EQ(events.size(), 3u);
}

// The two calls have different thresholds: at level 5 gateHeld keeps the note and envelopeUpdate
// ends it. The pitch does not change, so no wheel event is written and the last event in the list
// shows directly whether the note still sounds.
TEST_F(MidiWriterTest, EnvelopeLevel5EndsTheNoteInEnvelopeUpdateButNotInGateHeld) {
    open();
    start(0, 0, voice(kC4));
    at(20);
    writer->gateHeld(voice(kC4, 0x41, 5), 0);                                 // below 5 needed
    writer->envelopeUpdate(voice(kC4, 0x41, 6, EnvelopeState::kSustain), 0);  // 6: still audible
    EXPECT_EQ(writer->events().back().bytes[0], 0x90);
    at(40);
    writer->envelopeUpdate(voice(kC4, 0x41, 5, EnvelopeState::kSustain), 0);
    EXPECT_EQ(writer->events().back().bytes[0], 0x80);
    const auto events = music(finish());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].tick, 32u);  // 40 ms at 1250 us per tick
}

TEST_F(MidiWriterTest, EnvelopeUpdateKeepsAnAttackingNote) {
    open();
    start(0, 0, voice(kC4));
    // One note passes through all three states at level 0. That works because none of them ends
    // it.
    for (std::uint8_t state : {EnvelopeState::kAttack, EnvelopeState::kRedecay, EnvelopeState::kSilent})
        writer->envelopeUpdate(voice(kC4, 0x41, 0, state), 0);
    EXPECT_EQ(writer->events().back().bytes[0], 0x90);
    for (std::uint8_t state : {EnvelopeState::kDecay, EnvelopeState::kSustain, EnvelopeState::kRelease}) {
        // Each of these states ends the note, so the next one needs a new writer with a new note.
        open();
        start(0, 0, voice(kC4));
        writer->envelopeUpdate(voice(kC4, 0x41, 0, state), 0);
        EXPECT_EQ(writer->events().back().bytes[0], 0x80) << int{state};
    }
    open();
    start(0, 0, voice(kC4));
    // The level of 3 would be kept in an attack with the gate set; the clear gate bit is what
    // makes the difference.
    writer->envelopeUpdate(voice(kC4, 0x40, 3, EnvelopeState::kAttack), 0);  // gate clear
    EXPECT_EQ(writer->events().back().bytes[0], 0x80);
}

// In the control byte 0x02 is sync and 0x04 is ring modulation, so 0x43 and 0x45 are a gated pulse
// with one of the two. With either bit a frequency of 0 does not end the note; with plain 0x41 it
// does.
TEST_F(MidiWriterTest, SyncOrRingKeepsANoteAtFrequencyZero) {
    open();
    start(0, 0, voice(kC4, 0x43));
    writer->gateHeld(voice(0, 0x43), 0);
    writer->envelopeUpdate(voice(0, 0x45), 0);
    EXPECT_EQ(writer->events().back().bytes[0], 0x90);
    writer->gateHeld(voice(0, 0x41), 0);
    EXPECT_EQ(writer->events().back().bytes[0], 0x80);
}

// The scale applies to the time after the first note, not to the second of silence before it. From
// the start at 1000 ms, the release comes 500 ms later, 400 ticks, and the end 1500 ms later, 1200
// ticks; scale 2 doubles both.
TEST_F(MidiWriterTest, SpeedScaleStretchesEveryIntervalAndStartsAtTickZero) {
    for (const float scale : {1.0f, 2.0f}) {
        settings.speedScale = scale;
        open();
        at(1000);
        start(0, 0, voice(kC4));
        at(1500);
        writer->gateOff(voice(kC4, 0x40, 0), 0);
        at(2500);
        const auto file = finish();
        const auto events = music(file);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1].tick, 0u);
        EXPECT_EQ(events[2].tick, static_cast<std::uint64_t>(400 * scale)) << scale;
        EXPECT_EQ(file.events.back().tick, static_cast<std::uint64_t>(1200 * scale)) << scale;
    }
}

// The envelope level 200 is sent as 100 on controller 111, and the pulse width 0x800, half of its
// 12-bit range, as 64 on controller 110. The second pair of calls repeats the same values, which
// must not be sent again. Together with wheel, note-on and note-off that makes five events.
TEST_F(MidiWriterTest, ExtraEventsSendPulseWidthAndEnvelopeControllers) {
    settings.extraEvents = 1;
    open();
    start(0, 0, voice(kC4));
    VoiceValues held = voice(kC4, 0x41, 200);
    held.pulseWidth = 0x800;
    writer->envelopeUpdate(held, 0);
    writer->gateHeld(held, 0);
    writer->envelopeUpdate(held, 0);  // unchanged: nothing
    writer->gateHeld(held, 0);
    const auto events = music(finish());
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].bytes, (Bytes{0xB0, 111, 100}));
    EXPECT_EQ(events[3].bytes, (Bytes{0xB0, 110, 64}));
}

TEST_F(MidiWriterTest, SharedChannelVoicesShareTheReference) {
    table.set(1, 0, 0);  // voice 1's sound 0 on voice 0's channel
    const std::uint32_t cSharp4 = NoteTable().entry(49);
    open();
    start(0, 0, voice(kC4));
    // A note that starts on a channel makes its own pitch the channel's reference, also for a note
    // of another voice that is still sounding there. It does not end that other note.
    start(1, 0, voice(cSharp4));  // exact pitch: the centre is already set
    at(20);
    // Voice 0 holds C4 but the channel's reference is now C#4: the wheel
    // bends the channel down a semitone.
    writer->gateHeld(voice(kC4), 0);
    const auto file = finish();
    const auto events = music(file);
    ASSERT_EQ(events.size(), 6u) << midi_test::listing(file, 60);
    EXPECT_EQ(events[1].bytes, (Bytes{0x90, 60, 127}));
    EXPECT_EQ(events[2].bytes, (Bytes{0x90, 61, 127}));
    EXPECT_EQ(events[3].bytes[0], 0xE0);
    // Puts the 14-bit wheel value together again from its low and high seven bits.
    EXPECT_EQ(events[3].bytes[1] | (events[3].bytes[2] << 7),
              NoteTable().wheelValue(static_cast<float>(kC4), static_cast<float>(cSharp4), 96));
    // Both notes end at the finish, oldest first.
    EXPECT_EQ(events[4].bytes, (Bytes{0x80, 60, 127}));
    EXPECT_EQ(events[5].bytes, (Bytes{0x80, 61, 127}));
}

// The note on channel 8 starts first, but the note on channel 1 is closed first: the order follows
// the channel numbers and not the start times. At 1.25 ms a tick, 3000 ms are 2400 ticks.
TEST_F(MidiWriterTest, NotesStillSoundingAtTheEndAreClosedChannelByChannel) {
    open();
    start(2, 0, voice(kC4));        // channel 8
    start(0, 1, voice(kC4 + 265));  // channel 1
    at(3000);
    const auto events = music(finish());
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[4].bytes, (Bytes{0x81, 61, 127}));
    EXPECT_EQ(events[5].bytes, (Bytes{0x88, 60, 127}));
    EXPECT_EQ(events[5].tick, 2400u);
}

// Starts 500 ms apart are taken as quarters, giving 120 BPM and 500000 us a quarter. The times
// themselves stay: the last note is 15 * 500 ms after the first and so at 15 * 384 ticks.
TEST_F(MidiWriterTest, DetectedTempoMovesOnlyTheBeatGrid) {
    settings.detectTempo = true;
    open();
    for (int n = 0; n < 16; ++n) {
        at(static_cast<std::uint32_t>(1000 + 500 * n));
        start(0, 0, voice(kC4));
        at(static_cast<std::uint32_t>(1250 + 500 * n));
        writer->gateOff(voice(kC4, 0x40, 0), 0);
    }
    const auto file = finish();
    EXPECT_EQ(midi_test::describe(file.events[2]), "tick 0 (+0): set tempo 500000");  // 120 BPM
    // 0.5 s is one quarter: 384 ticks between note starts.
    const auto starts = without(without(without(music(file), 0x80), 0xE0), 0xB0);
    ASSERT_EQ(starts.size(), 16u);
    EXPECT_EQ(starts[1].tick - starts[0].tick, 384u);
    EXPECT_EQ(starts[15].tick, 15u * 384u);
}

// The starts are as regular as in the test before, but on channel 1. Detection goes by the notes
// of channel 0, finds none and keeps its default.
TEST_F(MidiWriterTest, DetectTempoWithoutChannelZeroNotesKeeps100Bpm) {
    settings.detectTempo = true;
    open();
    for (int n = 0; n < 16; ++n) {
        at(static_cast<std::uint32_t>(500 * n));
        start(0, 1, voice(kC4));  // channel 1
    }
    const auto file = finish();
    EXPECT_EQ(midi_test::describe(file.events[2]), "tick 0 (+0): set tempo 600000");
}

TEST_F(MidiWriterTest, UnwritablePathFailsToOpen) {
    // A local writer is used because open() expects the file to open.
    MidiWriter w(settings, table, clock);
    EXPECT_FALSE(w.openFile("/nonexistent-directory/x.mid", "t"));
    EXPECT_TRUE(w.finish());  // nothing to write
}

// The edges of what the options allow, each over a busy three-minute
// conversion with slides, long notes and a long pause.
struct OptionEdge {
    const char* name;
    void (*apply)(ConversionSettings&);
};

const OptionEdge kOptionEdges[] = {
    {"PPQ 1", [](ConversionSettings& s) { s.timebase = 1; }},
    {"PPQ 32767", [](ConversionSettings& s) { s.timebase = 32767; }},
    {"BPM 4", [](ConversionSettings& s) { s.tempo = 4.0f; }},
    {"BPM 999", [](ConversionSettings& s) { s.tempo = 999.0f; }},
    {"speed scale 0.01", [](ConversionSettings& s) { s.speedScale = 0.01f; }},
    {"speed scale 100", [](ConversionSettings& s) { s.speedScale = 100.0f; }},
    {"sensitivity 0", [](ConversionSettings& s) { s.pitchBendSensitivity = 0; }},
    {"sensitivity 127", [](ConversionSettings& s) { s.pitchBendSensitivity = 127; }},
    {"all at once",
     [](ConversionSettings& s) {
         // 32767 ticks at 999 BPM are about 545,570 a second, and the scale makes that 54.6
         // million. Three minutes then come to about 9.8 billion ticks, more than 32 bits hold,
         // and the 12 s pause to about 655 million, more than the 268,435,455 that one delta time
         // can carry.
         s.timebase = 32767;
         s.tempo = 999.0f;
         s.speedScale = 100.0f;
         s.pitchBendSensitivity = 127;
     }},
    {"detect tempo at the edges",
     [](ConversionSettings& s) {
         s.detectTempo = true;
         s.timebase = 32767;
         s.speedScale = 100.0f;
     }},
};

TEST_F(MidiWriterTest, OptionsAtTheirEdgesGiveValidFiles) {
    for (const auto& edge : kOptionEdges) {
        SCOPED_TRACE(edge.name);
        // Starts again from the defaults, so that one edge does not carry over into the next. This
        // also discards the tempo and detection set in SetUp.
        settings = {};
        settings.detectTempo = false;
        settings.pitchToNote = -1;
        settings.extraEvents = 1;
        edge.apply(settings);
        open();
        const auto steps = slide(2);
        // 9000 frames of 20 ms are the 180 s at which the file ends.
        for (std::uint32_t frame = 0; frame < 9000; ++frame) {
            at(frame * 20);
            if (frame >= 3000 && frame < 3600) {  // 12 s of silence
                writer->gateOff(voice(0, 0x40, 0), 0);
                continue;
            }
            // Notes take 13 frames: a start, eleven held frames and one with the gate clear. The
            // pitch repeats every 21 frames, so the notes start at different points of the slide.
            const VoiceValues state = voice(steps[frame % steps.size()], frame % 13 == 12 ? 0x40 : 0x41);
            writer->envelopeUpdate(state, 0);
            // The sound changes with each note and runs through 0, 1 and 2, which lie on channels
            // 0 to 2.
            if (frame % 13 == 0)
                start(0, static_cast<int>(frame / 13 % 3), state);
            else if (state.control & 1)
                writer->gateHeld(state, 0);
            else
                writer->gateOff(voice(0, 0x40, 0), 0);
        }
        at(180000);
        const auto file = finish();
        EXPECT_GT(file.events.size(), 1000u);
        EXPECT_EQ(file.division, settings.timebase);
    }
}

}  // namespace

namespace {

// Limits come from the file format. The division has 15 bits, hence 32767. The tempo is a 24-bit
// number of microseconds a quarter, at most 16,777,215, and 60,000,000 divided by that is about
// 3.58 BPM. A controller value ends at 127, which bounds the sensitivity.
TEST(MidiOptionLimits, NamesTheOptionThatAFileCannotCarry) {
    struct Case {
        const char* name;
        void (*apply)(ConversionSettings&);
        const char* error;
    };
    const Case cases[] = {
        {"defaults", [](ConversionSettings&) {}, ""},
        {"dialog edges",
         [](ConversionSettings& s) {
             s.timebase = 32767;
             s.detectTempo = false;
             s.tempo = 4.0f;
             s.speedScale = 0.01f;
             s.pitchBendSensitivity = 127;
         },
         ""},
        {"PPQ 0", [](ConversionSettings& s) { s.timebase = 0; }, "Timebase (PPQ) 0 is outside 1 to 32767"},
        {"PPQ 32768", [](ConversionSettings& s) { s.timebase = 32768; }, "Timebase (PPQ) 32768 is outside 1 to 32767"},
        {"BPM 0",
         [](ConversionSettings& s) {
             // Detection has to be off for the tempo to be checked. The case after this one leaves
             // it on, and the same tempo of 0 is accepted.
             s.detectTempo = false;
             s.tempo = 0.0f;
         },
         "Tempo 0 BPM is too slow for a MIDI file (at least 3.58 BPM)"},
        {"BPM 0 but detected", [](ConversionSettings& s) { s.tempo = 0.0f; }, ""},
        {"speed 0", [](ConversionSettings& s) { s.speedScale = 0.0f; }, "Speed scale 0 must be a number above 0"},
        {"sensitivity 128", [](ConversionSettings& s) { s.pitchBendSensitivity = 128; },
         "Pitch-bend sensitivity 128 is outside 0 to 127 semitones"},
        {"sensitivity -1", [](ConversionSettings& s) { s.pitchBendSensitivity = -1; },
         "Pitch-bend sensitivity -1 is outside 0 to 127 semitones"},
    };
    for (const auto& c : cases) {
        ConversionSettings s;
        c.apply(s);
        EXPECT_EQ(midi_limits::optionError(s), c.error) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(MidiWriterTest, NoteStartWithoutASoundOnlyEndsThePreviousNote) {
    // The replay hands over sound index -1 when the note never selected a
    // waveform.
    open();
    start(0, 0, voice(kC4));
    at(100);
    // No waveform was selected, so an empty record goes with index -1 and must not be used to look
    // up a channel.
    writer->setSound(0, -1, SoundRecord{}, false);
    writer->gateOn(voice(kC4 + 265, 0x01), 0);
    at(200);
    // This frame has a pitch and a waveform, which would start a pending note. The note without a
    // sound is not pending, so nothing happens.
    writer->gateHeld(voice(kC4 + 265), 0);
    writer->envelopeUpdate(voice(kC4 + 265, 0x41, 0), 0);
    const auto events = music(finish());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].bytes, (Bytes{0x80, 60, 127}));
    // The old note ends at the second gateOn, 100 ms or 80 ticks after its start, and not at the
    // finish.
    EXPECT_EQ(events[2].tick, 80u);
}

}  // namespace

namespace {

// Random replays: random options, random sounds and channel tables, random
// voice states in the replay's order of calls. Whatever the writer is fed,
// its file must be well-formed.
TEST_F(MidiWriterTest, RandomReplaysGiveValidFiles) {
    // A fixed seed lets a failing round be repeated. Each draw moves the sequence on, so adding,
    // removing or reordering one changes all cases after it.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken. The range must not be 0.
        return (seed >> 8) % range;
    };
    std::size_t notes = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        settings = {};
        settings.checkEnvelope = next(2) == 0;
        settings.detectTempo = next(2) == 0;
        // Covers 4 to 999 BPM, as next(996) ends at 995. The draws below span their ranges the
        // same way: 1 to 32767 for the timebase, 0.01 to 100 for the speed scale and 0 to 127 for
        // the sensitivity.
        settings.tempo = 4.0f + static_cast<float>(next(996));
        settings.timebase = 1 + static_cast<int>(next(32767));
        settings.speedScale = next(4) == 0 ? 1.0f : 0.01f + static_cast<float>(next(10000)) / 100.0f;
        settings.pitchBendSensitivity = static_cast<int>(next(128));
        settings.pitchToNote = static_cast<int>(next(6)) - 1;
        settings.pitchToNoteThreshold = static_cast<int>(next(4));
        settings.pitchToWheel = static_cast<int>(next(6)) - 1;
        settings.extraEvents = static_cast<int>(next(2));
        settings.noiseMode = static_cast<int>(next(4));
        for (auto& mute : settings.muteVoice) mute = next(5) == 0;
        table.reset(6);
        // Draws -1 to 15, so the percussion channel and a value below the channel numbers both
        // turn up, and voices often share a channel.
        for (int v = 0; v < 3; ++v)
            for (int s = 0; s < 6; ++s) table.set(v, s, static_cast<int>(next(17)) - 1);

        open();
        std::array<SoundRecord, 6> sounds{};
        for (int s = 0; s < 6; ++s) {
            SoundRecord& r = sounds[static_cast<std::size_t>(s)];
            r.index = s;
            r.length = 1 + static_cast<int>(next(4));
            // The draws of fields the records no longer have stay, so the
            // rounds keep playing the cases they did.
            next(static_cast<std::uint32_t>(r.length));
            r.hasNoise = next(3) == 0;
            if (r.hasNoise) next(2);
            if (r.hasNoise) next(2);
            next(6);
        }
        // Holds each voice's gate from the previous frame, to tell a gate that has just opened
        // from one that is held.
        std::array<bool, 3> gate{};
        for (std::uint32_t frame = 0; frame < 1500; ++frame) {
            at(frame * 20);
            // The calls in a frame keep one order: beginFrame, the envelope updates of all voices,
            // the filter, then one gate call for each voice, and endFrame.
            writer->beginFrame();
            std::array<VoiceValues, 3> states{};
            for (int v = 0; v < 3; ++v) {
                // Picks one of 0x10, 0x20, 0x40 and 0x80, so exactly one waveform bit is set.
                // Noise comes up in a quarter of the draws whatever the chosen sound's record
                // says.
                const std::uint8_t waveform = static_cast<std::uint8_t>(0x10u << next(4));
                const bool gateNow = next(8) != 0;
                states[static_cast<std::size_t>(v)] =
                    voice(next(10) == 0 ? 0 : next(65536),
                          static_cast<std::uint8_t>(waveform | (gateNow ? 1 : 0) | (next(6) == 0 ? 0x02 : 0)),
                          static_cast<std::uint8_t>(next(256)), static_cast<std::uint8_t>(2 * next(8)));
                states[static_cast<std::size_t>(v)].pulseWidth = static_cast<std::uint16_t>(next(4096));
            }
            // The envelope option is honoured by the caller, which leaves these calls out; the
            // test has to do the same.
            if (settings.checkEnvelope)
                for (int v = 0; v < 3; ++v) writer->envelopeUpdate(states[static_cast<std::size_t>(v)], v);
            writer->setFilter(0, 0, 0, 0, 0);
            for (int v = 0; v < 3; ++v) {
                const VoiceValues& s = states[static_cast<std::size_t>(v)];
                const bool gateNow = s.control & 1;
                if (!gateNow) {
                    writer->gateOff(s, v);
                } else if (gate[static_cast<std::size_t>(v)] && next(10) != 0) {
                    writer->gateHeld(s, v);
                } else {
                    // Reached when the gate opens, and in one of ten frames with the gate held,
                    // which restarts a note over the old one. The draw gives -1 to 5, where -1 is
                    // a note without a sound and takes an empty record.
                    const int sound = static_cast<int>(next(7)) - 1;
                    writer->setSound(v, sound, sound < 0 ? SoundRecord{} : sounds[static_cast<std::size_t>(sound)],
                                     next(5) == 0);
                    writer->gateOn(s, v);
                }
                gate[static_cast<std::size_t>(v)] = gateNow;
            }
            writer->endFrame();
        }
        const auto file = finish();
        // Every note on is matched by a note off on its channel.
        std::array<int, 16> sounding{};
        // Several notes may sound on a channel at once, so they are counted and not just marked. A
        // note left open or ended twice leaves its channel's count off zero.
        for (const auto& e : file.channelEvents()) {
            if ((e.bytes[0] & 0xF0) == 0x90) {
                ++sounding[e.bytes[0] & 0x0F];
                ++notes;
            }
            if ((e.bytes[0] & 0xF0) == 0x80) --sounding[e.bytes[0] & 0x0F];
        }
        EXPECT_EQ(sounding, (std::array<int, 16>{}));
    }
    // Without this, rounds in which the writer refused all notes would pass as well, since an
    // empty file is balanced too.
    EXPECT_GT(notes, 10000u);  // the rounds did make music
}

}  // namespace
