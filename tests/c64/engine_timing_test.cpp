// Song timing: clock standard, speed, frame length, calls per second and
// envelope ticks for every clock and speed case, and CIA re-timing.
#include <gtest/gtest.h>

#include <string>

#include "c64/emu_engine.h"
#include "engine_test_support.h"

using namespace resonote;

namespace {

using namespace engine_test;

constexpr std::uint32_t kTicks882 = 882u << 16;
constexpr std::uint32_t kTicks735 = 735u << 16;

struct TimingCase {
    const char* name;
    std::uint8_t tuneClock;  // PSID clock bits: 0 unstated, 1 PAL, 2 NTSC, 3 either
    bool cia;
    int configClock;
    bool force;
    // after startSong
    int clock;
    const char* speedText;
    std::uint8_t speed;
    std::uint16_t frameCycles;
    std::uint16_t callsPerSecond;
    // after the first play call (and retimeCia for speed 60)
    std::uint16_t frameCyclesLater;
    std::uint16_t callsPerSecondLater;
};

// A fresh engine's CIA 1 timer A holds the PAL reset value 16421 when a song
// starts, so CIA and NTSC vertical-blank songs begin at that frame length and
// pick up their own timer (the NTSC reset value 17045 here) after the first
// call.
const TimingCase kTimingCases[] = {
    {"palVbi", 1, false, 1, false, 1, "50 Hz VBI (PAL)", 50, 19705, 50, 19705, 50},
    {"palCia", 1, true, 1, false, 1, "CIA 1 Timer A (PAL)", 60, 16421, 60, 16421, 60},
    {"ntscVbi", 2, false, 1, false, 2, "60 Hz VBI (NTSC)", 60, 16421, 62, 17045, 60},
    {"ntscCia", 2, true, 1, false, 2, "CIA 1 Timer A (NTSC)", 60, 16421, 62, 17045, 60},
    {"unstatedTakesConfigPal", 0, false, 1, false, 1, "50 Hz VBI (PAL)", 50, 19705, 50, 19705, 50},
    {"unstatedTakesConfigNtsc", 0, false, 2, false, 2, "60 Hz VBI (NTSC)", 60, 16421, 62, 17045, 60},
    {"eitherTakesConfigNtsc", 3, false, 2, false, 2, "60 Hz VBI (NTSC)", 60, 16421, 62, 17045, 60},
    {"eitherTakesConfigPal", 3, true, 1, false, 1, "CIA 1 Timer A (PAL)", 60, 16421, 60, 16421, 60},
    {"palKeptWithoutForcing", 1, false, 2, false, 1, "50 Hz VBI (PAL)", 50, 19705, 50, 19705, 50},
    {"forcedNtscOverPal", 1, false, 2, true, 2, "60 Hz VBI (NTSC)", 60, 16421, 62, 17045, 60},
    {"forcedPalOverNtsc", 2, false, 1, true, 1, "50 Hz VBI (PAL)", 50, 19705, 50, 19705, 50},
    {"forcedPalOverNtscCia", 2, true, 1, true, 1, "CIA 1 Timer A (PAL)", 60, 16421, 60, 16421, 60},
};

TEST(EngineTiming, everyClockAndSpeedCase) {
    for (const TimingCase& c : kTimingCases) {
        SCOPED_TRACE(c.name);
        EmuEngine engine;
        EngineConfig config = engine.readConfig();
        config.clockStandard = c.configClock;
        config.forceSongSpeed = c.force;
        ASSERT_TRUE(engine.applyConfig(config));

        PsidLayout layout;
        layout.flags = static_cast<std::uint8_t>(0x10 | (c.tuneClock << 2));
        layout.speedBits = c.cia ? 1 : 0;
        auto tune = loadTune(layout, c.name);
        ASSERT_TRUE(tune->ok()) << tune->statusText();
        ASSERT_TRUE(engine.startSong(*tune, 1));

        const SongStart& info = engine.songStart();
        EXPECT_EQ(info.songClock, c.clock);
        EXPECT_STREQ(info.speedText, c.speedText);
        EXPECT_EQ(info.songSpeed, c.speed);
        EXPECT_EQ(engine.cpuClockHz(), c.clock == 2 ? 1022727u : 985248u);
        EXPECT_EQ(engine.defaultFrameCycles(), c.clock == 2 ? 17045 : 16421);
        EXPECT_EQ(engine.frameCycles(), c.frameCycles);
        EXPECT_EQ(engine.callsPerSecond(), c.callsPerSecond);
        EXPECT_EQ(engine.tickAccumulator(), 0u);

        playFrame(engine);
        EXPECT_EQ(engine.frameCycles(), c.frameCyclesLater);
        EXPECT_EQ(engine.callsPerSecond(), c.callsPerSecondLater);
        EXPECT_EQ(engine.ticksPerCall(), c.callsPerSecondLater == 50 ? kTicks882 : kTicks735);
    }
}

TEST(EngineTiming, palDemoRunsFiftyFramesOf882Ticks) {
    EmuEngine engine;
    Tune tune(examplePath("demo"));
    ASSERT_TRUE(tune.ok()) << tune.statusText();
    ASSERT_TRUE(engine.startSong(tune, 0));
    EXPECT_STREQ(engine.songStart().speedText, "50 Hz VBI (PAL)");
    EXPECT_EQ(engine.frameCycles(), 19705);
    EXPECT_EQ(engine.ticksPerCall(), kTicks882);
    EXPECT_EQ(engine.playPort(), 7);
    for (int frame = 0; frame < 50; ++frame) {
        playFrame(engine);
        EXPECT_EQ(engine.nextFrameTicks(), 882u);
    }
}

TEST(EngineTiming, ciaDemoSetsItsTimerInInit) {
    // demo_cia's init sets timer A to 9852 cycles: 100 calls per second,
    // 441 ticks per call, from the first play call on.
    EmuEngine engine;
    Tune tune(examplePath("demo_cia"));
    ASSERT_TRUE(tune.ok()) << tune.statusText();
    ASSERT_TRUE(engine.startSong(tune, 1));
    EXPECT_STREQ(engine.songStart().speedText, "CIA 1 Timer A (PAL)");
    EXPECT_EQ(engine.frameCycles(), 16421);
    playFrame(engine);
    EXPECT_EQ(engine.frameCycles(), 9852);
    EXPECT_EQ(engine.callsPerSecond(), 100);
    EXPECT_EQ(engine.ticksPerCall(), 441u << 16);
}

TEST(EngineTiming, ntscDemoSettlesAtSixtyCallsPerSecond) {
    EmuEngine engine;
    Tune tune(examplePath("ntsc"));
    ASSERT_TRUE(tune.ok()) << tune.statusText();
    ASSERT_TRUE(engine.startSong(tune, 1));
    EXPECT_STREQ(engine.songStart().speedText, "60 Hz VBI (NTSC)");
    EXPECT_EQ(engine.songStart().songSpeed, 60);
    playFrame(engine);
    EXPECT_EQ(engine.frameCycles(), 17045);
    EXPECT_EQ(engine.callsPerSecond(), 60);
    EXPECT_EQ(engine.nextFrameTicks(), 735u);
}

// Init sets timer A to `initTimer`; the play routine at $1010 stores the
// timer value found at $1040/$1041 (when not 0) into timer A.
std::unique_ptr<Tune> ciaTune(std::uint16_t initTimer, const std::string& name) {
    PsidLayout layout;
    layout.speedBits = 1;
    layout.init = 0x1000;
    layout.play = 0x1010;
    layout.data.assign(0x50, 0xEA);
    const std::uint8_t init[] = {0xA9, static_cast<std::uint8_t>(initTimer),      0x8D, 0x04, 0xDC,
                                 0xA9, static_cast<std::uint8_t>(initTimer >> 8), 0x8D, 0x05, 0xDC,
                                 0x60};
    const std::uint8_t play[] = {0xAD, 0x40, 0x10, 0x0D, 0x41, 0x10, 0xF0, 0x0C,  // LDA $1040; ORA $1041; BEQ out
                                 0xAD, 0x40, 0x10, 0x8D, 0x04, 0xDC,              // LDA $1040; STA $DC04
                                 0xAD, 0x41, 0x10, 0x8D, 0x05, 0xDC,              // LDA $1041; STA $DC05
                                 0x60};
    std::copy(std::begin(init), std::end(init), layout.data.begin());
    std::copy(std::begin(play), std::end(play), layout.data.begin() + 0x10);
    layout.data[0x40] = 0;
    layout.data[0x41] = 0;
    return loadTune(layout, name);
}

TEST(EngineRetiming, timerValueOfTheTuneGivesItsCallsPerSecond) {
    EmuEngine engine;
    auto tune = ciaTune(19656, "cia19656");
    ASSERT_TRUE(engine.startSong(*tune, 1));
    engine.setTickAccumulator(0x12345);
    playFrame(engine);
    EXPECT_EQ(engine.frameCycles(), 19656);
    EXPECT_EQ(engine.callsPerSecond(), (1970496 / 19656 + 1) / 2);
    EXPECT_EQ(engine.callsPerSecond(), 50);
    EXPECT_EQ(engine.ticksPerCall(), kTicks882);
    EXPECT_EQ(engine.tickAccumulator(), 0u) << "a recomputed step clears the accumulator";

    // An unchanged timer changes nothing, not even the accumulator.
    engine.setTickAccumulator(0x4321);
    playFrame(engine);
    EXPECT_EQ(engine.tickAccumulator(), 0x4321u);
}

TEST(EngineRetiming, aTimerChangedByThePlayRoutineAppliesToThatFrame) {
    EmuEngine engine;
    auto tune = ciaTune(19656, "ciaChange");
    ASSERT_TRUE(engine.startSong(*tune, 1));
    playFrame(engine);
    ASSERT_EQ(engine.callsPerSecond(), 50);
    engine.ram()[0x1040] = 0x95;  // 17045 cycles from the next play call on
    engine.ram()[0x1041] = 0x42;
    playFrame(engine);
    EXPECT_EQ(engine.frameCycles(), 17045);
    EXPECT_EQ(engine.callsPerSecond(), 58);
    EXPECT_EQ(engine.ticksPerCall(), (44100u * 4096u / 58u) * 16u);
}

TEST(EngineRetiming, timerBelowSixteenUsesTheDefaultFrameAndRetimesEveryCall) {
    EmuEngine engine;
    auto tune = ciaTune(5, "ciaTiny");
    ASSERT_TRUE(engine.startSong(*tune, 1));
    playFrame(engine);
    EXPECT_EQ(engine.frameCycles(), 16421);
    EXPECT_EQ(engine.callsPerSecond(), 60);
    // The register (5) never equals the frame length, so every re-timing
    // recomputes and clears the accumulator again.
    for (int i = 0; i < 3; ++i) {
        engine.setTickAccumulator(0xABCD);
        engine.retimeCia();
        EXPECT_EQ(engine.tickAccumulator(), 0u);
        EXPECT_EQ(engine.frameCycles(), 16421);
    }
}

TEST(EngineRetiming, aCiaSongStartsFromTheTimerThePreviousSongLeft) {
    // The frame length is read before the memory reset of the new song.
    EmuEngine engine;
    auto first = ciaTune(19656, "ciaFirst");
    ASSERT_TRUE(engine.startSong(*first, 1));
    auto second = ciaTune(0x3000, "ciaSecond");
    ASSERT_TRUE(engine.startSong(*second, 1));
    EXPECT_EQ(engine.frameCycles(), 19656);
    playFrame(engine);
    EXPECT_EQ(engine.frameCycles(), 0x3000);
}

TEST(EngineTicks, fractionOfTheTicksCarriesOverFromFrameToFrame) {
    // 58 calls per second: 760.34... ticks per frame, so frames get 760 or
    // 761 ticks and 58 of them add up to almost 44100.
    EmuEngine engine;
    auto tune = ciaTune(17045, "ciaFraction");
    ASSERT_TRUE(engine.startSong(*tune, 1));
    playFrame(engine);
    ASSERT_EQ(engine.callsPerSecond(), 58);
    std::uint32_t total = 0;
    for (int frame = 0; frame < 58; ++frame) {
        const std::uint32_t ticks = engine.nextFrameTicks();
        EXPECT_TRUE(ticks == 760 || ticks == 761) << ticks;
        total += ticks;
    }
    EXPECT_NEAR(total, 44100, 2);
}

}  // namespace
