// FrameReplay: the order of the writer calls, the per-voice decisions, hard
// sync, the sustain level and the envelope ticks, seen by a recording writer.
#include <gtest/gtest.h>

#include "c64/c64_memory.h"
#include "c64/envelope_generator.h"
#include "c64/envelope_tables.h"
#include "core/frame_replay.h"
#include "recording_writer.h"

using namespace resonote;

namespace {

class Replay : public ::testing::Test {
protected:
    Replay() : tables_(EnvelopeTables::forSampleRate(44100)) {
        for (int v = 0; v < 3; ++v) voices_[static_cast<unsigned>(v)] = VoiceState::silent(v);
        for (int i = 0; i < 6; ++i) {
            SoundRecord sound;
            sound.index = i;
            sounds_.push_back(sound);
        }
    }

    static CapturedFrame frame(std::array<int, 3> controls, std::array<int, 3> soundIndex = {-1, -1, -1}) {
        CapturedFrame f;
        for (int v = 0; v < 3; ++v) {
            f.sidRegisters[static_cast<unsigned>(7 * v + 4)] =
                static_cast<std::uint8_t>(controls[static_cast<unsigned>(v)]);
            f.soundIndex[static_cast<unsigned>(v)] = soundIndex[static_cast<unsigned>(v)];
        }
        return f;
    }
    static void setFrequency(CapturedFrame& f, int voice, std::uint16_t frequency) {
        f.sidRegisters[static_cast<unsigned>(7 * voice)] = static_cast<std::uint8_t>(frequency & 0xFF);
        f.sidRegisters[static_cast<unsigned>(7 * voice + 1)] = static_cast<std::uint8_t>(frequency >> 8);
    }

    void replay(const CapturedFrame& f, bool checkEnvelope = true, bool ownPitchUnderSync = false) {
        FrameReplay replay(clock_, memory_, voices_, tables_, checkEnvelope, sounds_, ownPitchUnderSync);
        replay.replay(f, writer_);
    }
    const WriterCall& call(const std::string& name, int voice) const {
        for (auto it = writer_.calls.rbegin(); it != writer_.calls.rend(); ++it)
            if (it->name == name && it->voice == voice) return *it;
        static WriterCall none;
        ADD_FAILURE() << "no call " << name << " " << voice;
        return none;
    }

    C64Memory memory_;
    std::array<VoiceState, 3> voices_;
    EnvelopeTables tables_;
    std::vector<SoundRecord> sounds_;
    ConversionClock clock_;
    RecordingWriter writer_{clock_};
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(Replay, FixedOrderOfCallsPerFrame) {
    CapturedFrame first = frame({0x41, 0x00, 0x11}, {5, -1, 2});
    first.noiseNote[2] = 1;
    replay(first);
    EXPECT_EQ(writer_.namesOfFrame(0),
              (Names{"beginFrame", "envelopeUpdate 0", "envelopeUpdate 1", "envelopeUpdate 2", "setFilter",
                     "setSound 0", "gateOn 0", "gateOff 1", "setSound 2", "gateOn 2", "endFrame"}));
    EXPECT_EQ(call("setSound", 0).soundIndex, 5);
    EXPECT_EQ(call("setSound", 2).soundIndex, 2);
    // The tracker's judgement of each note's opening goes with its sound.
    EXPECT_FALSE(call("setSound", 0).noiseNote);
    EXPECT_TRUE(call("setSound", 2).noiseNote);

    // The next frame: voice 0 holds, voice 1 stays off, voice 2 was cleared
    // and set again inside the play call.
    CapturedFrame next = frame({0x41, 0x00, 0x11}, {-1, -1, 3});
    next.gateClearWritten[2] = 1;
    replay(next);
    EXPECT_EQ(writer_.namesOfFrame(1),
              (Names{"beginFrame", "envelopeUpdate 0", "envelopeUpdate 1", "envelopeUpdate 2", "setFilter",
                     "gateHeld 0", "gateOff 1", "setSound 2", "gateOn 2", "endFrame"}));
    EXPECT_EQ(call("setSound", 2).soundIndex, 3);
}

TEST_F(Replay, NoteStartWithoutSoundIsAnnouncedWithIndexMinusOne) {
    replay(frame({0x01, 0x00, 0x00}));
    EXPECT_EQ(writer_.namesOfFrame(0),
              (Names{"beginFrame", "envelopeUpdate 0", "envelopeUpdate 1", "envelopeUpdate 2", "setFilter",
                     "setSound 0", "gateOn 0", "gateOff 1", "gateOff 2", "endFrame"}));
    EXPECT_EQ(call("setSound", 0).soundIndex, -1);
}

TEST_F(Replay, CheckEnvelopeOffForcesTheLevels) {
    replay(frame({0x41, 0x00, 0x00}, {0, -1, -1}), false);
    replay(frame({0x41, 0x40, 0x00}), false);
    replay(frame({0x40, 0x40, 0x00}), false);
    for (const auto& c : writer_.calls) EXPECT_NE(c.name, "envelopeUpdate");
    EXPECT_EQ(writer_.namesOfFrame(2)[1], "setFilter");
    EXPECT_EQ(call("gateOn", 0).state.envelopeLevel, 255);
    EXPECT_EQ(call("gateHeld", 0).state.envelopeLevel, 255);
    EXPECT_EQ(call("gateOff", 0).state.envelopeLevel, 0);
    EXPECT_EQ(call("gateOff", 1).state.envelopeLevel, 0);
    // The generators did not run either.
    EXPECT_EQ(voices_[0].envelopeCounter, 0u);
}

TEST_F(Replay, FilterAndVoiceRegisters) {
    CapturedFrame f = frame({0x41, 0, 0}, {1, -1, -1});
    f.sidRegisters[0x15] = 0x05;  // cut-off low 3 bits
    f.sidRegisters[0x16] = 0x80;  // cut-off high 8 bits
    f.sidRegisters[0x17] = 0xF3;  // resonance 15, voices 1 and 2
    f.sidRegisters[0x18] = 0x5F;  // low-pass and high-pass, volume 15
    f.sidRegisters[2] = 0x34;
    f.sidRegisters[3] = 0xF2;  // pulse width 0x234 after masking to 12 bits
    f.sidRegisters[5] = 0x12;
    f.sidRegisters[6] = 0xA9;
    setFrequency(f, 0, 4455);
    replay(f);
    const WriterCall& filter = call("setFilter", -1);
    EXPECT_EQ(filter.filter[0], 0x405);
    EXPECT_EQ(filter.filter[1], 15);
    EXPECT_EQ(filter.filter[2], 3);
    EXPECT_EQ(filter.filter[3], 0x50);
    const VoiceValues& shown = call("gateOn", 0).state;
    EXPECT_EQ(shown.frequency, 4455u);
    EXPECT_EQ(shown.pulseWidth, 0x234);
    EXPECT_EQ(shown.control, 0x41);
    // The envelope registers of the previous frame: the writer judges the
    // note by how the voice stood when the frame began.
    EXPECT_EQ(shown.attackDecay, 0);
    EXPECT_EQ(voices_[0].attackDecay, 0x12);
    EXPECT_EQ(voices_[0].sustainRelease, 0xA9);
    EXPECT_EQ(voices_[0].sustainLevel, 17 * 0xA);
    // Restored into the emulation's register image.
    EXPECT_EQ(memory_.ioImage()[0xD418], 0x5F);
}

TEST_F(Replay, HardSyncReportsTheSourcePitch) {
    struct Case {
        std::uint16_t voice3Frequency;
        int voice2Control;
        int voice3Control;
        std::uint32_t expected;
        bool syncPitch;
    };
    const Case cases[] = {
        {0x1800, 0x00, 0x00, 0x1800, true},   // source below twice the voice
        {0x2000, 0x03, 0x00, 0x1000, false},  // source fast enough, target synced too
        {0x3000, 0x03, 0x00, 0x1000, false},  //
        {0x2000, 0x01, 0x00, 0x2000, true},   // the target (voice 2) has no sync bit
        // A source whose oscillator stands still (frequency 0, or held at
        // zero by its test bit) never restarts this voice: its own pitch.
        {0x0000, 0x03, 0x00, 0x1000, false},
        {0x0000, 0x00, 0x00, 0x1000, false},
        {0x1800, 0x00, 0x08, 0x1000, false},
        {0x1800, 0x00, 0x49, 0x1000, false},
    };
    for (const bool ownPitch : {false, true}) {
        for (const auto& c : cases) {
            for (int v = 0; v < 3; ++v) voices_[static_cast<unsigned>(v)] = VoiceState::silent(v);
            writer_.calls.clear();
            CapturedFrame f = frame({0x43, c.voice2Control, c.voice3Control}, {0, -1, -1});
            setFrequency(f, 0, 0x1000);
            setFrequency(f, 1, 0x0100);
            setFrequency(f, 2, c.voice3Frequency);
            replay(f, true, ownPitch);
            const VoiceValues& shown = call("gateOn", 0).state;
            // With the voices' own pitches every synced voice keeps its register.
            EXPECT_EQ(shown.frequency, ownPitch ? 0x1000u : c.expected)
                << std::hex << c.voice3Frequency << " " << c.voice3Control << " own " << ownPitch;
            EXPECT_EQ(shown.syncPitch != 0, c.syncPitch && !ownPitch)
                << std::hex << c.voice3Frequency << " " << c.voice3Control << " own " << ownPitch;
        }
    }
}

// A second SID: its frame's voices are voices 3-5, reported after the first
// SID's, with a filter of its own; its hard sync stays within the chip.
TEST_F(Replay, SecondSidAddsThreeVoicesAndAFilter) {
    const std::uint16_t second[] = {0xD420};
    memory_.setExtraSids(second);
    std::array<VoiceState, 6> voices;
    for (int v = 0; v < 6; ++v) voices[static_cast<unsigned>(v)] = VoiceState::silent(v);
    EXPECT_EQ(voices[4].syncSource, 3);
    EXPECT_EQ(voices[3].syncSource, 5);
    EXPECT_EQ(voices[5].syncTarget, 3);

    CapturedFrame first = frame({0x41, 0x00, 0x00}, {1, -1, -1});
    setFrequency(first, 0, 0x0100);
    CapturedFrame other = frame({0x00, 0x43, 0x11}, {-1, 2, 3});
    setFrequency(other, 0, 0x0800);
    setFrequency(other, 1, 0x1000);
    setFrequency(other, 2, 0x2000);
    other.sidRegisters[0x16] = 0x40;  // cut-off $200
    other.sidRegisters[0x17] = 0x52;  // resonance 5, its voice 2
    other.sidRegisters[0x18] = 0x2F;  // band-pass, volume 15
    FrameReplay replay(clock_, memory_, voices, tables_, true, sounds_);
    const CapturedFrame* frames[] = {&first, &other};
    replay.replay(frames, writer_);
    EXPECT_EQ(
        writer_.namesOfFrame(0),
        (Names{"beginFrame", "envelopeUpdate 0", "envelopeUpdate 1", "envelopeUpdate 2", "envelopeUpdate 3",
               "envelopeUpdate 4", "envelopeUpdate 5", "setFilter", "setFilter 1", "setSound 0", "gateOn 0",
               "gateOff 1", "gateOff 2", "gateOff 3", "setSound 4", "gateOn 4", "setSound 5", "gateOn 5", "endFrame"}));
    EXPECT_EQ(call("setSound", 4).soundIndex, 2);
    EXPECT_EQ(call("setSound", 5).soundIndex, 3);
    const WriterCall* filter = nullptr;
    for (const auto& c : writer_.calls)
        if (c.name == "setFilter" && c.sid == 1) filter = &c;
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->filter[0], 0x200);
    EXPECT_EQ(filter->filter[1], 5);
    EXPECT_EQ(filter->filter[2], 2);
    EXPECT_EQ(filter->filter[3], 0x20);
    // Voice 4 is synchronised by voice 3 (the second SID's first voice),
    // which runs below twice its pitch: it sounds at voice 3's.
    EXPECT_EQ(call("gateOn", 4).state.frequency, 0x0800u);
    EXPECT_EQ(call("gateOn", 4).state.syncPitch, 1);
    EXPECT_EQ(call("gateOn", 5).state.frequency, 0x2000u);
    // Each frame restored at its SID's own address.
    EXPECT_EQ(memory_.ioImage()[0xD438], 0x2F);
    EXPECT_EQ(memory_.ioImage()[0xD404], 0x41);
    EXPECT_EQ(memory_.ioImage()[0xD42B], 0x43);  // voice 4 = the second SID's voice 2
}

TEST_F(Replay, SustainLevelDropsToZeroWhenTheLevelFellBelowIt) {
    // A voice in sustain whose level is below its stored sustain level.
    voices_[0].envelopeState = EnvelopeState::kSustain;
    voices_[0].control = 0x41;
    voices_[0].sustainRelease = 0xA0;
    voices_[0].sustainLevel = 0xAA;
    voices_[0].envelopeLevel = 0x50;
    CapturedFrame f = frame({0x41, 0, 0});
    f.sidRegisters[6] = 0xA0;
    replay(f);
    EXPECT_EQ(voices_[0].sustainLevel, 0);
    // At or above it the sustain level follows the register again.
    voices_[0].envelopeState = EnvelopeState::kSustain;
    voices_[0].sustainLevel = 0x20;
    replay(f);
    EXPECT_EQ(voices_[0].sustainLevel, 0xAA);
}

TEST_F(Replay, EnvelopeTicksOfTheFrameRunOnEveryVoice) {
    CapturedFrame f = frame({0x41, 0x11, 0x21}, {0, 1, 2});
    for (int v = 0; v < 3; ++v) {
        f.sidRegisters[static_cast<unsigned>(7 * v + 5)] = static_cast<std::uint8_t>(0x22 * v);
        f.sidRegisters[static_cast<unsigned>(7 * v + 6)] = 0x80;
    }
    f.envelopeTicks = 882;
    replay(f);
    for (int v = 0; v < 3; ++v) {
        VoiceState expected = VoiceState::silent(v);
        expected.attackDecay = static_cast<std::uint8_t>(0x22 * v);
        expected.sustainRelease = 0x80;
        expected.sustainLevel = 0x88;
        expected.envelopeStep = envelopeOpFor(EnvelopeState::kStartAttack);
        expected.envelopeState = 0;
        for (int i = 0; i < 882; ++i) tickEnvelope(expected, tables_);
        const VoiceState& voice = voices_[static_cast<unsigned>(v)];
        EXPECT_EQ(voice.envelopeLevel, expected.envelopeLevel) << v;
        EXPECT_EQ(voice.envelopeCounter, expected.envelopeCounter) << v;
        EXPECT_EQ(voice.envelopeState, expected.envelopeState) << v;
        EXPECT_GT(voice.envelopeLevel, 0) << v;
    }
}
