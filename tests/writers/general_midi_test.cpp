// The General MIDI file: its layout, instruments, drums, bend range and
// quantizing, on hand-made events, the example tunes and real tunes. Every
// file is read back by the strict reader, midicsv and mido; the tonal notes
// must be the ones the plain file has.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "core/conversion_error.h"
#include "core/conversion_settings.h"
#include "core/converter.h"
#include "tune/tune.h"
#include "writers/gm_instruments.h"
#include "writers/midi_file_reader.h"
#include "writers/midi_option_limits.h"
#include "writers/midi_writer.h"
#include "writers/quantizer.h"
#include "writers/smf_file.h"
#include "writers/voice_values.h"

using namespace resonote;

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test programs running side by side from overwriting each
// other's files. Within one process the same name gives the same path, so a test that needs two
// files at once must pass two names.
fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("resonote_gm_" + std::to_string(getpid()) + "_" + name);
}

// ---------------------------------------------------------------------------
// The quantizer on hand-made events (ppq 96, sixteenths: 24 ticks a step).

struct Timed {
    // The vectors events and ticks run in parallel: ticks[i] is the time of events[i]. The events
    // themselves are all made with time 0, so a test must read times from ticks.
    std::vector<MidiEvent> events;
    std::vector<std::uint64_t> ticks;
    // The on and off of a span are indices into events, not times. Until close() has run, off is
    // only a placeholder 0.
    std::vector<NoteSpan> notes;

    // Only the note-on goes into events here; the note-off waits in pendingOff. A test must
    // therefore call close() before it hands the vectors to the quantizer.
    void note(int channel, std::uint8_t key, std::uint64_t on, std::uint64_t off) {
        // Events must be in the order a writer makes them: callers add notes in
        // start order and ends are added when the next note comes.
        notes.push_back({add(MidiEvent::noteOn(0, channel, key, 100), on), 0});
        pendingOff.push_back({notes.size() - 1, off, channel, key});
    }
    // Returns the index of the new event, which note() stores as the start of its span. The index
    // holds only until close() reorders the events.
    std::size_t add(const MidiEvent& e, std::uint64_t tick) {
        events.push_back(e);
        ticks.push_back(tick);
        return events.size() - 1;
    }
    // Adds the note-offs in time order, interleaved before later note-ons.
    void close() {
        // Rebuilds both vectors in time order and then points the spans at the new places. Call it
        // once, after the last note or wheel event: pendingOff is not emptied, so a second call
        // would add every note-off again.
        std::vector<MidiEvent> allEvents;
        std::vector<std::uint64_t> allTicks;
        // The index means two things: with kind 1 it points into events, with kind 0 into
        // pendingOff.
        std::vector<std::tuple<std::uint64_t, int, std::size_t>> order;  // tick, 0 off/1 other, index
        for (std::size_t i = 0; i < events.size(); ++i) order.emplace_back(ticks[i], 1, i);
        for (std::size_t p = 0; p < pendingOff.size(); ++p) order.emplace_back(pendingOff[p].tick, 0, p);
        // At one tick a note-off goes before everything else, so a note that ends at 106 is closed
        // before the next one starts at 106. The sort must be stable: events of one kind at one
        // tick keep the order they were added in, for instance a wheel event at 50 placed before
        // the note-on at 50.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
        });
        // These two tables map old places to new ones: newIndex for the events that were there
        // already, offIndex for the note-offs made in this loop.
        std::vector<std::size_t> newIndex(events.size());
        std::vector<std::size_t> offIndex(pendingOff.size());
        for (const auto& [tick, kind, index] : order) {
            if (kind == 1) {
                newIndex[index] = allEvents.size();
                allEvents.push_back(events[index]);
            } else {
                offIndex[index] = allEvents.size();
                const Off& o = pendingOff[index];
                allEvents.push_back(MidiEvent::noteOff(0, o.channel, o.key, 0));
            }
            allTicks.push_back(tick);
        }
        for (std::size_t p = 0; p < pendingOff.size(); ++p) {
            // The old value of on is the key into newIndex, so it is read and replaced in one
            // step. Each note has exactly one entry in pendingOff, so no span is translated twice.
            notes[pendingOff[p].note].on = newIndex[notes[pendingOff[p].note].on];
            notes[pendingOff[p].note].off = offIndex[p];
        }
        events = std::move(allEvents);
        ticks = std::move(allTicks);
    }

    // A note-off that is still to be placed. Its note field is an index into notes, which close()
    // uses to find the span to complete.
    struct Off {
        std::size_t note;
        std::uint64_t tick;
        int channel;
        std::uint8_t key;
    };
    std::vector<Off> pendingOff;
};

// With 96 ticks a quarter and 4 steps a quarter, a step is 24 ticks. A start of 50 is 2.08 steps
// and goes to 48, an end of 93 is 3.9 steps and goes to 96. A start of 12 is exactly half a step
// and goes up to 24.
TEST(Quantizer, SnapsStartsAndEndsToTheNearestStep) {
    struct Case {
        const char* what;
        std::uint64_t on, off;
        std::uint64_t start, end;
    };
    const Case cases[] = {
        {"already on the grid", 48, 96, 48, 96},
        {"a little late and early", 50, 93, 48, 96},
        {"half a step rounds up", 12, 60, 24, 72},
        {"shorter than a step keeps one step", 47, 52, 48, 72},
        {"ends before its start would round", 100, 105, 96, 120},
    };
    // In the last two cases both ends round to one step: 47 and 52 both to 48, 100 and 105 both to
    // 96. The end is then set one step after the start, giving 72 and 120, so that the note keeps
    // a length.
    for (const Case& c : cases) {
        Timed t;
        t.note(0, 60, c.on, c.off);
        t.close();
        quantizeNotes(t.events, t.notes, t.ticks, 96, 4);
        EXPECT_EQ(t.ticks[t.notes[0].on], c.start) << c.what;
        EXPECT_EQ(t.ticks[t.notes[0].off], c.end) << c.what;
    }
}

TEST(Quantizer, NotesOfOneChannelNeverOverlapOrVanish) {
    // A run of notes two frames apart (about 40 ticks at 96 ppq and 150 BPM
    // is one step and a half; here 10 ticks): each moves on one step.
    Timed t;
    // The starts 96, 106, 116 and 126 would round to 96, 96, 120 and 120. Each note ends where the
    // next begins, so they were never heard together and may not share a step; a start already
    // taken moves on, which gives 96, 120, 144 and 168.
    for (std::uint64_t i = 0; i < 4; ++i) t.note(0, static_cast<std::uint8_t>(60 + i), 96 + 10 * i, 96 + 10 * i + 10);
    // After the gap the run's shift must not carry over: 290 is 12.08 steps and lands on its own
    // nearest step, 288.
    t.note(0, 70, 290, 340);
    t.close();
    quantizeNotes(t.events, t.notes, t.ticks, 96, 4);
    const std::uint64_t starts[] = {96, 120, 144, 168, 288};
    for (std::size_t i = 0; i < t.notes.size(); ++i) {
        EXPECT_EQ(t.ticks[t.notes[i].on], starts[i]) << i;
        // A strict comparison, since an end equal to its start would make the note vanish. The
        // check on the next start below allows equality, because touching notes do not overlap.
        EXPECT_GT(t.ticks[t.notes[i].off], t.ticks[t.notes[i].on]) << i;
        if (i + 1 < t.notes.size()) {
            EXPECT_LE(t.ticks[t.notes[i].off], t.ticks[t.notes[i + 1].on]) << i;
        }
    }
}

TEST(Quantizer, NotesThatSoundedTogetherStayTogether) {
    // Two voices sharing channel 2: a chord, and drums on channel 10.
    Timed t;
    // Unlike the run in the test before, these two notes overlap, so both may take the step at 96
    // although they share a channel. Their ends, 190 and 200, are 7.9 and 8.3 steps and both go to
    // 192.
    t.note(2, 60, 95, 190);
    t.note(2, 64, 97, 200);
    t.note(9, 36, 98, 110);
    t.note(9, 42, 98, 105);
    t.close();
    quantizeNotes(t.events, t.notes, t.ticks, 96, 4);
    for (const NoteSpan& n : t.notes) EXPECT_EQ(t.ticks[n.on], 96u);
    EXPECT_EQ(t.ticks[t.notes[0].off], 192u);
    EXPECT_EQ(t.ticks[t.notes[1].off], 192u);
    EXPECT_EQ(t.ticks[t.notes[2].off], 120u);  // one step at least
}

TEST(Quantizer, WheelEventsStayInsideTheirNote) {
    // The first note moves from 10 to 40 onto 0 to 48, the second from 50 to 48. Wheel events have
    // no grid step of their own, but a channel's bend applies to whatever sounds on it, so they
    // must not change sides of a note-on when that note-on moves.
    Timed t;
    t.note(0, 60, 10, 40);
    // Added before the note-on of the same tick, and close() keeps that order. This event prepares
    // the bend for the second note, so when the start goes back to 48 it has to go back with it.
    t.add(MidiEvent::pitchWheel(0, 0, 8000), 50);  // before the next note, after this one
    t.note(0, 62, 50, 200);
    t.add(MidiEvent::pitchWheel(0, 0, 8300), 60);  // inside the second note, before its new start
    t.close();
    quantizeNotes(t.events, t.notes, t.ticks, 96, 4);
    // The second note starts at 48; the wheel made between the notes stays
    // at or before it, the one made during the note at or after it.
    const std::uint64_t start = t.ticks[t.notes[1].on];
    EXPECT_EQ(start, 48u);
    for (std::size_t i = 0; i < t.events.size(); ++i) {
        if ((t.events[i].status() & 0xF0) != MidiEvent::kPitchWheel) continue;
        // The first data byte of a wheel message holds the low seven bits of its value. For 8000
        // that is 64 and for 8300 it is 108, which is enough to tell the two events apart.
        if (t.events[i].bytes[1] == (8000 & 0x7F))
            EXPECT_LE(t.ticks[i], start);
        else
            EXPECT_GE(t.ticks[i], start);
    }
}

TEST(Quantizer, GridForStepsThatDoNotDivideThePpq) {
    // A step is 384 / 5 = 76.8 ticks. Each grid tick is rounded from the exact product and not
    // summed from rounded steps: five times 77 would give 385, while the fifth step must land on
    // the quarter note at 384.
    EXPECT_EQ(gridTick(1, 384, 5), 77u);  // 76.8
    EXPECT_EQ(gridTick(5, 384, 5), 384u);
    EXPECT_EQ(nearestStep(77, 384, 5), 1u);
    // Half a step is 38.4 ticks, so 37 still belongs to step 0.
    EXPECT_EQ(nearestStep(37, 384, 5), 0u);
}

// ---------------------------------------------------------------------------
// Instruments and drums.

TEST(GeneralMidiDrums, KeyFromNoiseFrequencyAndLength) {
    struct Case {
        std::uint32_t noise;
        std::uint64_t microseconds;
        int key;
    };
    // The noise frequency picks the kind of drum and the length its variant. At 0x8000 a hit of
    // 100 ms gives 42, the closed hi-hat of the General MIDI drum map, and one of 400 ms gives 46,
    // the open one.
    const Case cases[] = {
        {0x0400, 100000, 36}, {0x0400, 400000, 35}, {0x1000, 100000, 38}, {0x3000, 300000, 40},
        {0x8000, 100000, 42}, {0x8000, 400000, 46}, {0xC000, 900000, 49},
    };
    for (const Case& c : cases) {
        gm::DrumHit hit;
        hit.noiseFrequency = c.noise;
        // A low start frequency that differs from the noise in every case. If the key were taken
        // from it instead of from the noise frequency, the higher cases would fail.
        hit.startFrequency = 0x0100;
        EXPECT_EQ(gm::drumKey(hit, c.microseconds), c.key) << std::hex << c.noise << " " << std::dec << c.microseconds;
    }
    gm::DrumHit silentNoise;  // never selected noise with a frequency: the start frequency decides
    silentNoise.startFrequency = 0x9000;
    EXPECT_EQ(gm::drumKey(silentNoise, 50000), 42);
    // Even a peak level of 0 must give velocity 1, because a MIDI note-on with velocity 0 counts
    // as a note-off and the hit would be lost. The top level, 255, maps to the largest velocity,
    // 127.
    silentNoise.peakLevel = 0;
    EXPECT_EQ(gm::drumVelocity(silentNoise), 1);
    silentNoise.peakLevel = 255;
    EXPECT_EQ(gm::drumVelocity(silentNoise), 127);
}

// Builds a sound from the waveforms it runs through, in order. A single entry equal to kNoise sets
// hasNoise, wherever it stands in the sequence.
SoundRecord sound(std::initializer_list<std::uint8_t> waveforms) {
    SoundRecord s;
    for (const std::uint8_t w : waveforms) {
        s.sequence.push(w);
        s.hasNoise = s.hasNoise || w == waveform::kNoise;
    }
    // Taken from the sequence after all the pushes, so that the record and its sequence agree on
    // the length.
    s.length = s.sequence.length;
    return s;
}

TEST(GeneralMidiDrums, TheNoiseRulesDecideWhatIsADrum) {
    // A pure noise sound is a drum whatever its opening.
    EXPECT_TRUE(gm::isDrum(sound({0x80}), false));
    // The second argument says whether the note opened mostly with noise. For pure noise both
    // values are tried, because there it must make no difference.
    EXPECT_TRUE(gm::isDrum(sound({0x80}), true));
    // A note that opens mostly with noise is a drum.
    EXPECT_TRUE(gm::isDrum(sound({0x40, 0x80}), true));
    EXPECT_TRUE(gm::isDrum(sound({0x80, 0x14}), true));
    EXPECT_TRUE(gm::isDrum(sound({0x80, 0x40, 0x80, 0x10}), true));
    // One that opens with its tone is a tone, whatever noise follows: a bass
    // with noise clicks, a snare into a bass note.
    EXPECT_FALSE(gm::isDrum(sound({0x40, 0x80}), false));
    // The same sequence was a drum a few lines above with the flag set. For a sound that mixes
    // noise and tone, the flag alone turns the answer.
    EXPECT_FALSE(gm::isDrum(sound({0x80, 0x40, 0x80, 0x10}), false));
    EXPECT_FALSE(gm::isDrum(sound({0x80, 0x40}), false));
    // Without noise there is no drum.
    EXPECT_FALSE(gm::isDrum(sound({0x40}), true));
    EXPECT_FALSE(gm::isDrum(sound({0x10, 0x20}), false));
}

// The arguments are SID register bytes. In control the high four bits select the waveform, bit 0
// is the gate, bit 2 ring modulation and bit 3 the test bit, so 0x41 is a gated pulse. Attack and
// sustain are the high halves of the other two bytes: 0xA9 as sustainRelease is sustain 10,
// release 9.
VoiceValues held(std::uint8_t control, std::uint8_t attackDecay, std::uint8_t sustainRelease) {
    VoiceValues v;
    v.control = control;
    v.attackDecay = attackDecay;
    v.sustainRelease = sustainRelease;
    return v;
}

// Makes the profile of a channel that played one note and held the same registers for all its
// frames. The note is started first so that the frames belong to it. With the default sound of -1,
// equal profiles get programs in turn instead of sharing one.
gm::ChannelProfile profile(int voice, int note, const VoiceValues& state, int frames = 10, int sound = -1) {
    gm::ChannelProfile p;
    p.noteStarted(voice, note, sound);
    for (int i = 0; i < frames; ++i) p.frameHeld(state);
    return p;
}

TEST(GeneralMidiInstruments, ProgramFromWaveformEnvelopeAndRegister) {
    struct Case {
        const char* what;
        gm::ChannelProfile profile;
        int program;  // the byte: General MIDI number - 1
        const char* name;
    };
    // Most rows differ from a lead in one property. Note 30 instead of 60 turns the pulse lead
    // into a bass, sustain 0 (0x09) turns the sawtooth into a pluck, and attack 10 (0xA9) turns
    // the triangle into a pad. The last row sets the ring modulation bit, which makes the track
    // name say "combined".
    const Case cases[] = {
        {"pulse lead", profile(0, 60, held(0x41, 0x09, 0xA9)), 80, "Voice 1 pulse"},
        {"sawtooth lead", profile(1, 60, held(0x21, 0x09, 0xA9)), 81, "Voice 2 sawtooth"},
        {"triangle lead", profile(2, 60, held(0x11, 0x09, 0xA9)), 73, "Voice 3 triangle"},
        {"pulse bass", profile(0, 30, held(0x41, 0x09, 0xA9)), 38, "Voice 1 pulse"},
        {"sawtooth pluck", profile(0, 60, held(0x21, 0x09, 0x09)), 84, "Voice 1 sawtooth"},
        {"triangle pad", profile(0, 60, held(0x11, 0xA9, 0xA9)), 88, "Voice 1 triangle"},
        {"ring-modulated triangle", profile(0, 60, held(0x15, 0x09, 0x09)), 8, "Voice 1 combined"},
    };
    for (const Case& c : cases) {
        // A new chooser for each case, because a chooser remembers what it has given out: a second
        // profile of the same kind would get the next program in turn.
        gm::ProgramChooser chooser;
        EXPECT_EQ(chooser.choose(c.profile), c.program) << c.what;
        EXPECT_EQ(c.profile.trackName(), c.name) << c.what;
    }
}

TEST(GeneralMidiInstruments, SilentFramesSayNothingAboutTheSound) {
    // A pulse lead whose notes spend most frames with the test bit set (a
    // hard restart) or no waveform, with the sustain at 0 meanwhile.
    gm::ChannelProfile p = profile(0, 60, held(0x41, 0x09, 0xA9), 10);
    // The 60 silent frames outnumber the 10 sounding ones. If they counted, the sustain would be 0
    // in most frames and the lead would look like a plucked sound.
    for (int i = 0; i < 30; ++i) p.frameHeld(held(0x49, 0x09, 0x09));
    for (int i = 0; i < 30; ++i) p.frameHeld(held(0x01, 0x09, 0x09));
    gm::ProgramChooser chooser;
    EXPECT_EQ(chooser.choose(p), 80);
    EXPECT_EQ(p.trackName(), "Voice 1 pulse");
}

TEST(GeneralMidiInstruments, ChannelsAlikeGetTheCellsProgramsInTurn) {
    gm::ProgramChooser chooser;
    const gm::ChannelProfile lead = profile(0, 60, held(0x41, 0x09, 0xA9));
    EXPECT_EQ(chooser.choose(lead), 80);
    // A second channel of the same kind gets another program so that the two can be told apart.
    // This kind has two programs, so the third request begins again at 80.
    EXPECT_EQ(chooser.choose(lead), 71);
    EXPECT_EQ(chooser.choose(lead), 80);
    gm::ChannelProfile shared = lead;
    // Voices are counted from 0 here and from 1 in the track name, so voice 2 appears as 3. The
    // plus sign marks a channel shared by voices; the quantizing test on real tunes looks for it.
    shared.noteStarted(2, 62, -1);
    EXPECT_EQ(shared.trackName(), "Voice 1+3 pulse");
}

TEST(GeneralMidiInstruments, TheChannelsOfOneSoundShareItsProgram) {
    gm::ProgramChooser chooser;
    // Sound 3 on voices 1 and 2 (two channels), sound 5 alike in waveform and
    // envelope; sound 3 again on voice 3, mostly in the bass this time.
    EXPECT_EQ(chooser.choose(profile(0, 60, held(0x41, 0x09, 0xA9), 10, 3)), 80);
    // Without a sound number this second pulse lead would get 71, as in the test above. The
    // chooser finds sound 3 again and gives it the same program on the other voice.
    EXPECT_EQ(chooser.choose(profile(1, 60, held(0x41, 0x09, 0xA9), 10, 3)), 80);
    EXPECT_EQ(chooser.choose(profile(1, 60, held(0x41, 0x09, 0xA9), 10, 5)), 71);
    // What is remembered depends on the kind of channel as well as on the sound. Sound 3 already
    // has 80 as a lead, but at note 30 it is a bass and gets 38, which the next bass channel of
    // that sound then shares.
    EXPECT_EQ(chooser.choose(profile(2, 30, held(0x41, 0x09, 0xA9), 10, 3)), 38);
    EXPECT_EQ(chooser.choose(profile(0, 30, held(0x41, 0x09, 0xA9), 10, 3)), 38);
}

// ---------------------------------------------------------------------------
// Whole files.

ConversionSettings generalMidi(int seconds, int quantize = 0) {
    ConversionSettings s;
    s.seconds = seconds;
    s.generalMidi = true;
    // Counts steps to a quarter note: 4 gives sixteenths, and the default 0 leaves the notes where
    // they were played.
    s.quantize = quantize;
    return s;
}

// What a conversion gave, seen twice: events as the writer held them and file as read back from
// disk. A test must check error first and then fileProblem, since file is only filled when both
// are empty.
struct Conversion {
    std::string error;
    std::vector<MidiEvent> events;
    int restrikes = 0;
    midi_test::MidiFile file;
    std::string fileProblem;
    std::map<int, std::set<int>> soundsOfChannel;  // from the channel table
};

Conversion convert(const fs::path& tunePath, const ConversionSettings& settings, const std::string& name) {
    Conversion result;
    Tune tune(tunePath.string());
    if (!tune.ok()) {
        result.error = "tune not loaded: " + tunePath.string();
        return result;
    }
    const fs::path out = scratch(name);
    try {
        BackEnd::Converter converter;
        converter.configure(settings);
        converter.initSong(tune, 0);
        converter.run(out.string(), true);
        // The writer is reached through the converter, so its events and counts are copied into
        // the result while the converter is still alive.
        const auto* writer = dynamic_cast<const MidiWriter*>(converter.writer());
        if (writer == nullptr) {
            result.error = "not a MIDI writer";
            return result;
        }
        result.events = writer->events();
        result.restrikes = writer->restrikeCount();
        const ChannelTable& table = converter.channelTable();
        // A negative channel means that this voice never got a channel for this sound, and the
        // pair is left out. Several pairs can lead to one channel, hence a set of sounds for each.
        for (int voice = 0; voice < 3; ++voice)
            for (std::size_t sound = 0; sound < table.soundCount(); ++sound)
                if (const int channel = table.channel(voice, static_cast<int>(sound)); channel >= 0)
                    result.soundsOfChannel[channel].insert(static_cast<int>(sound));
    } catch (const BackEnd::Error& e) {
        result.error = std::string("conversion failed: ") + e.what();
        return result;
    }
    // The file is parsed only after the checks have passed, and a parsing problem goes into the
    // same field, so callers have one string to test.
    result.fileProblem = midi_test::checkAnyMidiFile(out);
    if (result.fileProblem.empty())
        result.fileProblem = midi_test::parseAnyFormat(midi_test::readBytes(out), result.file);
    fs::remove(out);
    return result;
}

const fs::path kDemo = fs::path(RESONOTE_EXAMPLES_DIR) / "demo.sid";
// Both paths come from macros set by the build. The tunes may be absent on a machine, so tests
// look for them before use.
const fs::path kTunes = RESONOTE_SHARED_TUNES_DIR;

// Controller value after the 101/100 = 0/0 selection, i.e. the bend range.
int bendRange(const std::vector<midi_test::TrackEvent>& track) {
    // Starting at -1 keeps a data entry that comes before the selection from being taken for the
    // bend range. A track without a range gives -1, which the tests on real tunes reject by asking
    // for at least 0.
    int msb = -1, lsb = -1;
    for (const auto& e : track) {
        if ((e.bytes[0] & 0xF0) != 0xB0) continue;
        if (e.bytes[1] == 101) msb = e.bytes[2];
        if (e.bytes[1] == 100) lsb = e.bytes[2];
        // Controller 6 sets the parameter selected last, so it counts only while both halves of
        // the selection are 0. The value is in semitones.
        if (e.bytes[1] == 6 && msb == 0 && lsb == 0) return e.bytes[2];
    }
    return -1;
}

bool hasMeta(const std::vector<midi_test::TrackEvent>& track, std::uint8_t type, const std::string& text = "") {
    for (const auto& e : track) {
        if (e.bytes[0] != 0xFF || e.bytes[1] != type) continue;
        // The search runs over the raw bytes of the event, so the text may be any part of the name
        // or credit. An empty text accepts any event of the type.
        if (text.empty() || std::string(e.bytes.begin(), e.bytes.end()).find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(GeneralMidiFile, ATuneWithoutNotesGivesTheConductorTrackAlone) {
    const ChannelTable channels;
    const ConversionClock clock;
    MidiWriter writer(generalMidi(1), channels, clock);
    const fs::path out = scratch("empty.mid");
    writer.setTuneCredits("Nobody", "2026 Nowhere");
    ASSERT_TRUE(writer.openFile(out.string(), "Silence"));
    ASSERT_TRUE(writer.finish());
    ASSERT_EQ(midi_test::checkAnyMidiFile(out), "");
    midi_test::MidiFile file;
    ASSERT_EQ(midi_test::parseAnyFormat(midi_test::readBytes(out), file), "");
    fs::remove(out);
    EXPECT_EQ(file.format, 1);
    // No channel has events, so no instrument track may be written. This must stop the test on
    // failure, because tracks[0] is read next.
    ASSERT_EQ(file.trackCount, 1);
    std::vector<std::string> listing;
    for (const auto& e : file.tracks[0]) listing.push_back(midi_test::describe(e));
    // The whole listing is compared, so an extra event or a changed order fails as well as a
    // missing one. The tempo of 600000 microseconds a quarter note is 100 beats a minute.
    EXPECT_EQ(listing, (std::vector<std::string>{
                           "tick 0 (+0): track name \"Silence\"",
                           "tick 0 (+0): text \"Nobody\"",
                           "tick 0 (+0): copyright \"2026 Nowhere\"",
                           "tick 0 (+0): text \"" + std::string(smf::kNotice) + "\"",
                           "tick 0 (+0): set tempo 600000",
                           "tick 0 (+0): time signature 4/4 24 8",
                           "tick 0 (+0): end of track",
                       }));
}

TEST(GeneralMidiFile, TheExampleTuneAsFormatOne) {
    if (!fs::exists(kDemo)) GTEST_SKIP() << "example tune missing: " << kDemo;
    ConversionSettings settings = generalMidi(20);
    settings.pitchBendSensitivity = 96;  // capped in this mode
    const Conversion c = convert(kDemo, settings, "demo.mid");
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.fileProblem, "");
    EXPECT_EQ(c.file.format, 1);
    // The conductor track and at least two tracks with notes.
    ASSERT_GE(c.file.trackCount, 3) << midi_test::listing(c.file);
    EXPECT_TRUE(hasMeta(c.file.tracks[0], 0x51));
    EXPECT_TRUE(hasMeta(c.file.tracks[0], 0x01, "Generated with Resonote"));
    std::set<int> programs;
    for (std::size_t t = 1; t < c.file.tracks.size(); ++t) {
        const auto& track = c.file.tracks[t];
        EXPECT_NE(midi_test::trackName(track), "") << t;
        const auto channelEvents = std::count_if(track.begin(), track.end(),
                                                 [](const auto& e) { return e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0; });
        EXPECT_GT(channelEvents, 0) << t;
        // One channel per track.
        std::set<int> channels;
        for (const auto& e : track)
            if (e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0) channels.insert(e.bytes[0] & 0x0F);
        EXPECT_EQ(channels.size(), 1u) << t;
        // Channel index 9 is the General MIDI drum channel, where the key selects the instrument;
        // bend range and program are therefore checked only on the other tracks.
        if (channels.count(9)) continue;
        // The settings asked for 96, so 12 here shows that the cap took effect.
        EXPECT_EQ(bendRange(track), 12) << t;
        for (const auto& e : track)
            if ((e.bytes[0] & 0xF0) == 0xC0) programs.insert(e.bytes[1]);
    }
    EXPECT_GE(programs.size(), 2u);
}

TEST(GeneralMidiFile, QuantizeIsRefusedWithoutGeneralMidiAndBeyondThePpq) {
    ConversionSettings s;
    s.quantize = 4;
    EXPECT_NE(midi_limits::optionError(s).find("Quantize"), std::string::npos);
    s.generalMidi = true;
    EXPECT_EQ(midi_limits::optionError(s), "");
    // With two ticks to a quarter note, a sixteenth would be half a tick long, which no file can
    // express.
    s.timebase = 2;
    EXPECT_NE(midi_limits::optionError(s).find("Quantize"), std::string::npos);
}

// Real tunes, 30 seconds each.
const char* const kRealTunes[] = {
    "hvsc69/MUSICIANS/H/Hubbard_Rob/Commando.sid",
    "hvsc69/MUSICIANS/H/Hubbard_Rob/Monty_on_the_Run.sid",
    "hvsc69/MUSICIANS/H/Hubbard_Rob/Delta.sid",
    "hvsc69/MUSICIANS/G/Galway_Martin/Wizball.sid",
    "hvsc69/MUSICIANS/G/Galway_Martin/Rambo_First_Blood_Part_II.sid",
    "hvsc69/MUSICIANS/G/Galway_Martin/Green_Beret.sid",
    "hvsc69/MUSICIANS/T/Tel_Jeroen/Cybernoid.sid",
    "hvsc69/MUSICIANS/T/Tel_Jeroen/Hawkeye.sid",
    "hvsc69/MUSICIANS/T/Tel_Jeroen/Supremacy.sid",
    "hvsc69/MUSICIANS/D/Daglish_Ben/Last_Ninja.sid",
    "hvsc69/MUSICIANS/D/Daglish_Ben/Deflektor.sid",
    "hvsc69/MUSICIANS/G/Gray_Matt/Driller.sid",
    "hvsc69/MUSICIANS/L/Laxity/Freeze.sid",
    "hvsc69/MUSICIANS/D/Dunn_Jonathan/Platoon.sid",
    "hvsc69/GAMES/M-R/Paradroid.sid",
    "goattracker/dojo.sid",
    "goattracker/sanction.sid",
    "goattracker/unleash.sid",
    "goattracker/cabrinigreen.sid",
    "goattracker/hyperspace.sid",
};

TEST(GeneralMidiRealTunes, FormatOneTracksNamedProgramsApartBendRangeTwelve) {
    if (!fs::is_directory(kTunes)) GTEST_SKIP() << "shared tunes not found at " << kTunes;
    // Counts the tunes that were really converted. Missing ones are passed over in the loop, but
    // the total at the end must be 20, the length of kRealTunes, so the two have to be changed
    // together.
    int converted = 0;
    for (const char* name : kRealTunes) {
        const fs::path path = kTunes / name;
        if (!fs::exists(path)) continue;
        const Conversion c = convert(path, generalMidi(30), "real.mid");
        ASSERT_EQ(c.error, "") << name;
        ASSERT_EQ(c.fileProblem, "") << name;
        ++converted;
        EXPECT_EQ(c.file.format, 1) << name;
        EXPECT_TRUE(hasMeta(c.file.tracks[0], 0x51)) << name;
        std::set<int> programs;
        std::set<int> sounds;
        for (std::size_t t = 1; t < c.file.tracks.size(); ++t) {
            const auto& track = c.file.tracks[t];
            EXPECT_NE(midi_test::trackName(track), "") << name << " track " << t + 1;
            if (midi_test::trackName(track) == "Drums") continue;
            const auto notes = midi_test::notes(track);
            if (!notes.empty()) {
                // The first note's channel stands for the whole track, as a track holds one
                // channel. A channel that the table does not know makes at() throw, which fails
                // the test.
                const auto& ofChannel = c.soundsOfChannel.at(notes.front().channel);
                sounds.insert(ofChannel.begin(), ofChannel.end());
            }
            const int range = bendRange(track);
            EXPECT_GE(range, 0) << name;
            EXPECT_LE(range, 12) << name;
            for (const auto& e : track)
                if ((e.bytes[0] & 0xF0) == 0xC0) programs.insert(e.bytes[1]);
        }
        // The channels of one sound may share its program; two sounds never
        // leave the file with one program.
        if (sounds.size() >= 2) {
            // Only sounds on tracks that have notes were collected. With a single sound in the
            // tune, one program is a correct result, so nothing is asked then.
            EXPECT_GE(programs.size(), 2u) << name;
        }
    }
    EXPECT_EQ(converted, 20);
}

TEST(GeneralMidiRealTunes, CommandoHasGeneralMidiDrumsAndItsCredits) {
    // Relies on Commando being the first entry of kRealTunes; the synth test uses the same index.
    const fs::path path = kTunes / kRealTunes[0];
    if (!fs::exists(path)) GTEST_SKIP() << "tune not found: " << path;
    const Conversion c = convert(path, generalMidi(30), "commando.mid");
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.fileProblem, "");
    EXPECT_TRUE(hasMeta(c.file.tracks[0], 0x03, "Commando"));
    EXPECT_TRUE(hasMeta(c.file.tracks[0], 0x02, "1985 Elite"));
    int drums = 0;
    for (const auto& n : midi_test::notes(c.file.events)) {
        if (n.channel != 9) continue;
        ++drums;
        // Keys 35 to 81 are the range of the General MIDI drum map; a synth need not have a sound
        // outside it.
        EXPECT_GE(n.key, 35);
        EXPECT_LE(n.key, 81);
        EXPECT_GE(n.velocity, 1);
    }
    EXPECT_GT(drums, 20);
}

// The tonal notes (start time, key, channel) of a conversion's events.
std::multiset<std::tuple<std::uint64_t, int, int>> tonalNotes(const std::vector<MidiEvent>& events) {
    // A multiset, so that two equal notes count twice and a lost duplicate is noticed.
    std::multiset<std::tuple<std::uint64_t, int, int>> notes;
    for (const MidiEvent& e : events)
        if ((e.status() & 0xF0) == MidiEvent::kNoteOn && e.channel() != 9)
            notes.emplace(e.time(), e.bytes[1], e.channel());
    return notes;
}

TEST(GeneralMidiRealTunes, TheSameTonalNotesInBothModes) {
    std::vector<fs::path> tunes;
    if (fs::exists(kDemo)) tunes.push_back(kDemo);
    if (fs::is_directory(kTunes))
        for (const char* name : kRealTunes)
            if (fs::exists(kTunes / name)) tunes.push_back(kTunes / name);
    if (tunes.empty()) GTEST_SKIP() << "no tunes";
    for (const fs::path& tune : tunes) {
        for (const int noiseMode : {0, 1}) {
            // With the same bend range the notes are the same note for note.
            ConversionSettings plain;
            plain.seconds = 30;
            plain.noiseMode = noiseMode;
            // General MIDI mode caps the range at 12. The plain file needs the same value here, or
            // a pitch slide past it would be struck again in one file and bent in the other.
            plain.pitchBendSensitivity = 12;
            ConversionSettings general = plain;
            general.generalMidi = true;
            const Conversion a = convert(tune, plain, "plain.mid");
            const Conversion b = convert(tune, general, "general.mid");
            ASSERT_EQ(a.error, "");
            ASSERT_EQ(b.error, "");
            EXPECT_TRUE(tonalNotes(a.events) == tonalNotes(b.events)) << tune << " noise mode " << noiseMode;

            // With the plain file's range of 96, the General MIDI file has
            // every one of its notes and the re-strikes besides.
            plain.pitchBendSensitivity = 96;
            const Conversion wide = convert(tune, plain, "wide.mid");
            ASSERT_EQ(wide.error, "");
            const auto wideNotes = tonalNotes(wide.events);
            const auto gmNotes = tonalNotes(b.events);
            // std::includes needs sorted ranges, which a multiset gives, and it respects
            // duplicates: a note found twice in the plain file must be there twice in the other.
            EXPECT_TRUE(std::includes(gmNotes.begin(), gmNotes.end(), wideNotes.begin(), wideNotes.end())) << tune;
            // Every additional note must be explained by a re-strike. If the wide file had 2 of
            // them and the General MIDI file 7, the second must have exactly 5 notes more.
            EXPECT_EQ(gmNotes.size() - wideNotes.size(), static_cast<std::size_t>(b.restrikes - wide.restrikes))
                << tune;
        }
    }
}

TEST(GeneralMidiRealTunes, QuantizedStartsLieOnTheSixteenthGrid) {
    if (!fs::is_directory(kTunes)) GTEST_SKIP() << "shared tunes not found at " << kTunes;
    std::size_t starts = 0, onGrid = 0;
    for (const char* name : kRealTunes) {
        const fs::path path = kTunes / name;
        if (!fs::exists(path)) continue;
        const Conversion loose = convert(path, generalMidi(30), "loose.mid");
        const Conversion c = convert(path, generalMidi(30, 4), "grid.mid");
        ASSERT_EQ(c.error, "") << name;
        ASSERT_EQ(c.fileProblem, "") << name;
        // The settings ask for 4 steps to a quarter note, so a step is a quarter of the file's
        // division, for example 96 ticks at a division of 384.
        const std::uint64_t step = c.file.division / 4;
        const auto notes = midi_test::notes(c.file.events);
        EXPECT_EQ(notes.size(), midi_test::notes(loose.file.events).size()) << name;  // none lost
        std::map<int, std::uint64_t> lastEnd;
        for (const auto& n : notes) {
            ++starts;
            // The comparison adds 1 for a start on the grid and 0 otherwise.
            onGrid += n.start % step == 0;
            EXPECT_GE(n.end, n.start + step) << name;
        }
        // The tracks of one voice's sound: no two notes overlap.
        for (std::size_t t = 1; t < c.file.tracks.size(); ++t) {
            const std::string trackName = midi_test::trackName(c.file.tracks[t]);
            // A plus sign in the name means that several voices share the channel, and drums share
            // theirs too. Notes that sounded together may overlap there, so only tracks of one
            // voice are held to this rule.
            if (trackName == "Drums" || trackName.find('+') != std::string::npos) continue;
            const auto trackNotes = midi_test::notes(c.file.tracks[t]);
            for (std::size_t i = 1; i < trackNotes.size(); ++i)
                EXPECT_LE(trackNotes[i - 1].end, trackNotes[i].start) << name << " " << trackName;
        }
    }
    // Stops the test when there were too few notes to prove anything, and keeps the division below
    // from having a zero divisor.
    ASSERT_GT(starts, 1000u);
    // A small share may lie off the grid: of 5000 starts, up to 100.
    EXPECT_GE(static_cast<double>(onGrid) / static_cast<double>(starts), 0.98);
}

// ---------------------------------------------------------------------------
// A General MIDI synth plays the files: FluidSynth renders a few to WAV.

const fs::path kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A file that cannot be read as 16-bit WAV leaves both values at 0, which fails the checks on
// loudness and length.
struct Wave {
    double seconds = 0;
    int peak = 0;
};

Wave readWave(const fs::path& path) {
    const auto b = midi_test::readBytes(path);
    Wave w;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return w;
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
               (std::uint32_t{b[at + 3]} << 24);
    };
    std::uint32_t rate = 0, channels = 0, bits = 0;
    // Walks the chunks of the file, each with a four-letter tag, a size and a body. The loop goes
    // on only while a whole eight-byte header is left, so reading tag and size stays inside the
    // data.
    for (std::size_t pos = 12; pos + 8 <= b.size();) {
        const std::string tag(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + 4));
        const std::uint32_t size = le32(pos + 4);
        const std::size_t body = pos + 8;
        if (tag == "fmt " && body + 16 <= b.size()) {
            channels = static_cast<std::uint32_t>(b[body + 2] | (b[body + 3] << 8));
            rate = le32(body + 4);
            bits = static_cast<std::uint32_t>(b[body + 14] | (b[body + 15] << 8));
        } else if (tag == "data" && rate > 0 && bits == 16) {
            // The size in the header may be larger than what the file holds, so the end is cut to
            // the bytes that are there.
            const std::size_t end = std::min(b.size(), body + size);
            // Two bytes a sample for each channel: at 22050 Hz in stereo a second takes 88200
            // bytes, so 705600 bytes are 8 seconds.
            w.seconds = static_cast<double>(end - body) / (rate * channels * 2);
            for (std::size_t i = body; i + 1 < end; i += 2)
                w.peak =
                    std::max(w.peak, std::abs(static_cast<int>(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)))));
            return w;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a body of 5
        // bytes moves on by 6.
        pos = body + size + (size & 1);
    }
    return w;
}

TEST(GeneralMidiSynth, FluidSynthPlaysTheFilesForTheirLength) {
    if (!fs::exists("/usr/bin/fluidsynth") || !fs::exists(kSoundFont))
        GTEST_SKIP() << "FluidSynth or its General MIDI sound font is not installed";
    std::vector<fs::path> tunes;
    if (fs::exists(kDemo)) tunes.push_back(kDemo);
    for (const char* name : {kRealTunes[0], "goattracker/dojo.sid"})
        if (fs::exists(kTunes / name)) tunes.push_back(kTunes / name);
    if (tunes.empty()) GTEST_SKIP() << "no tunes";
    constexpr int kSeconds = 8;
    for (const fs::path& tune : tunes) {
        const fs::path mid = scratch("synth.mid");
        const fs::path wav = scratch("synth.wav");
        {
            // The inner block ends the life of the converter and the tune before the file is
            // checked and given to the synth.
            Tune t(tune.string());
            ASSERT_TRUE(t.ok());
            BackEnd::Converter converter;
            converter.configure(generalMidi(kSeconds, 4));
            converter.initSong(t, 0);
            converter.run(mid.string(), true);
        }
        ASSERT_EQ(midi_test::checkAnyMidiFile(mid), "");
        // With -ni the synth opens neither a MIDI input nor its command shell and so ends by
        // itself, and -F renders to a file without a sound device. Error output is joined in, so a
        // failed run shows its reason.
        const auto run = midi_test::runCommand("fluidsynth -ni -q -r 22050 -F '" + wav.string() + "' '" +
                                               kSoundFont.string() + "' '" + mid.string() + "' 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
        const Wave w = readWave(wav);
        // The largest sample value is 32767, so this asks for about three percent of full level.
        EXPECT_GT(w.peak, 1000) << tune << ": silent";
        // The file starts at the first note (the example tunes start at
        // once); the synth plays it to its end and lets the last notes and
        // its reverberation ring out.
        EXPECT_GE(w.seconds, kSeconds - 1.0) << tune;
        // With 8 seconds converted, lengths from 7 to 16 seconds pass. The upper limit catches a
        // note that never ends or a tempo that is far too slow.
        EXPECT_LE(w.seconds, kSeconds + 8.0) << tune;
        fs::remove(mid);
        fs::remove(wav);
    }
}

}  // namespace
