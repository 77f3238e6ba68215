// The example tunes do what their sources say they exercise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "c64/emu_engine.h"
#include "engine_test_support.h"

using namespace resonote;

namespace {

using namespace engine_test;

// Plays tune files one play call at a time and gathers what the SID registers show of their
// waveforms, note restarts, pitch movement and filter steps. playDemo fills one record per tune,
// reading the I/O image and the gate flags after each call, and the tests compare its counts with
// minimum values. The image holds only the last value written in a call, so a gate switched off
// and on again shows up in the write flags alone. The test of the three songs counts its notes
// from those flags without a record.
struct DemoFeatures {
    std::set<int> waveforms[3];  // waveform bits seen per voice
    int hardRestarts[3] = {};    // both gate flags in one call, gate set after it
    int filterCutoffs = 0;
    int arpeggioFrames = 0;  // voice 1 frequency changed with the gate held and no new note
    int vibratoFrames = 0;   // voice 1 frequency moved by a small amount with the gate held
    bool boundHit = false;
};

DemoFeatures playDemo(const char* name, int frames) {
    DemoFeatures features;
    EmuEngine engine;
    Tune tune(examplePath(name));
    EXPECT_TRUE(tune.ok()) << tune.statusText();
    EXPECT_TRUE(engine.startSong(tune, 1));
    std::set<int> cutoffs;
    // -1 stands for no earlier frame, so the first frame cannot count as a pitch change.
    int previousFrequency = -1;
    for (int frame = 0; frame < frames; ++frame) {
        features.boundHit |= playFrame(engine).hitLimit();
        const std::uint8_t* io = engine.ioImage();
        for (int v = 0; v < 3; ++v) {
            // The voices' registers lie 7 bytes apart, which gives $D404, $D40B and $D412.
            const std::uint8_t control = io[0xD404 + 7 * v];
            features.waveforms[v].insert(control & 0xF0);
            if (engine.writeFlags().gateSetWritten(v) && engine.writeFlags().gateClearWritten(v) && (control & 1))
                ++features.hardRestarts[v];
        }
        cutoffs.insert(io[0xD416]);
        const int frequency = io[0xD400] | io[0xD401] << 8;
        const bool held = !engine.writeFlags().gateClearWritten(0) && (io[0xD404] & 1);
        if (held && previousFrequency >= 0 && frequency != previousFrequency) {
            const int change = std::abs(frequency - previousFrequency);
            // Integer form of change / frequency < 1/50. From 5000 to 5090 the change is 90, and
            // 4500 < 5090 makes it vibrato; from 5000 to 5300 it is 300, and 15000 is too large,
            // so it is an arpeggio step.
            if (change * 50 < frequency)
                ++features.vibratoFrames;  // under 2 %: less than a third of a semitone
            else
                ++features.arpeggioFrames;
        }
        // Stored even on frames that start a note, so the next held frame is compared with the new
        // note's pitch and not with the old one's.
        previousFrequency = frequency;
    }
    features.filterCutoffs = static_cast<int>(cutoffs.size());
    return features;
}

TEST(ExampleTunes, demoPlaysMelodyBassAndDrumsWithItsEffects) {
    const DemoFeatures demo = playDemo("demo", 1536);  // the 16 bars, 30.7 s
    EXPECT_FALSE(demo.boundHit);
    EXPECT_TRUE(demo.waveforms[0].count(0x40)) << "pulse lead and chords";
    EXPECT_TRUE(demo.waveforms[1].count(0x20)) << "sawtooth bass";
    EXPECT_TRUE(demo.waveforms[2].count(0x10)) << "triangle kick drum";
    EXPECT_TRUE(demo.waveforms[2].count(0x80)) << "noise drums";
    for (int v = 0; v < 3; ++v) EXPECT_GT(demo.hardRestarts[v], 10) << "voice " << v;
    EXPECT_GT(demo.arpeggioFrames, 100);
    EXPECT_GT(demo.vibratoFrames, 100);
    EXPECT_GT(demo.filterCutoffs, 50) << "the filter sweep";
}

TEST(ExampleTunes, variantsPlayTheSameMusic) {
    for (const char* name : {"demo_cia", "irq", "ntsc"}) {
        SCOPED_TRACE(name);
        const DemoFeatures variant = playDemo(name, 600);
        EXPECT_FALSE(variant.boundHit);
        EXPECT_TRUE(variant.waveforms[2].count(0x80));
        EXPECT_GT(variant.hardRestarts[1], 5);
        EXPECT_GT(variant.arpeggioFrames, 50);
    }
}

TEST(ExampleTunes, eachSongOfTheSongsTunePlays) {
    // One engine and one tune serve all three songs, so each startSong also has to replace what
    // the song before it left behind.
    EmuEngine engine;
    Tune tune(examplePath("songs"));
    ASSERT_TRUE(tune.ok());
    EXPECT_EQ(tune.info().songCount, 3);
    EXPECT_EQ(tune.info().defaultSong, 2);
    for (std::uint16_t song = 1; song <= 3; ++song) {
        SCOPED_TRACE(song);
        ASSERT_TRUE(engine.startSong(tune, song));
        int notes = 0;
        for (int frame = 0; frame < 200; ++frame) {
            playFrame(engine);
            for (int v = 0; v < 3; ++v)
                notes += engine.writeFlags().gateSetWritten(v) && engine.writeFlags().gateClearWritten(v);
        }
        EXPECT_GT(notes, 10);
    }
}

}  // namespace
