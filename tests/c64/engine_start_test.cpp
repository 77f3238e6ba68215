// Starting songs, the configuration record, the SID reset and the bounds on
// routine calls.
#include <gtest/gtest.h>

#include <string>

#include "c64/emu_engine.h"
#include "engine_test_support.h"

using namespace resonote;

namespace {

using namespace engine_test;

// Checks what the engine holds after construction, after a configuration change, after a song
// start, after a SID reset and after a routine that never returns. Most tests load an example tune
// or a few hand-assembled bytes in a PsidLayout, call startSong, and then read RAM, the I/O image,
// the voices or the start report. Init runs inside startSong, so instruction limits and the random
// seed have to be set before it. playFrame then makes one play call, whose gate flags and end
// reason are read straight afterwards.
TEST(EmuEngine, comesUpReadyWithTheDefaults) {
    EmuEngine engine;
    ASSERT_TRUE(engine.ready());
    EXPECT_EQ(engine.readConfig(), EngineConfig{});
    EXPECT_EQ(engine.readConfig().sampleRate, 44100);
    EXPECT_EQ(engine.readConfig().memoryModel, 32);
    EXPECT_EQ(engine.readConfig().clockStandard, 1);
    EXPECT_FALSE(engine.readConfig().forceSongSpeed);
    EXPECT_EQ(engine.readConfig().randomSeed, 0u);
    EXPECT_EQ(engine.envelopeTables().sampleRate, 44100u);
    EXPECT_EQ(engine.ram()[1], 0x07);
    // The timer is stored low byte first: 16421 is $4025, so $DC04 holds $25 and $DC05 holds $40.
    EXPECT_EQ(engine.ioImage()[0xDC04] | engine.ioImage()[0xDC05] << 8, 16421);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(engine.voice(v).envelopeState, EnvelopeState::kSilent);
        // Sync runs in a ring: voice 0 takes it from voice 2, voice 1 from voice 0 and voice 2
        // from voice 1.
        EXPECT_EQ(engine.voice(v).syncSource, (v + 2) % 3);
    }
}

// applyConfig judges each field on its own. A false result means that at least one field was
// refused, not that the record was ignored, so a caller has to read the configuration back to see
// what holds.
TEST(EmuEngineConfig, invalidFieldsAreRefusedOneByOne) {
    EmuEngine engine;
    EngineConfig config;
    // 3999 and, further down, 48001 lie just outside the accepted range; 4000 and 48000 at the end
    // of the test are its inclusive edges.
    config.sampleRate = 3999;
    config.clockStandard = 2;
    EXPECT_FALSE(engine.applyConfig(config));
    EXPECT_EQ(engine.readConfig().sampleRate, 44100) << "the old rate stays";
    EXPECT_EQ(engine.readConfig().clockStandard, 2) << "a valid field in the same record is taken";

    config = EngineConfig{};
    config.sampleRate = 48001;
    config.forceSongSpeed = true;
    EXPECT_FALSE(engine.applyConfig(config));
    EXPECT_EQ(engine.readConfig().sampleRate, 44100);
    EXPECT_TRUE(engine.readConfig().forceSongSpeed);

    for (int model : {0, 31, 33}) {
        // Starting from the engine's current record leaves the field under test as the only
        // invalid one, so the false result can come from nothing else.
        config = engine.readConfig();
        config.memoryModel = model;
        EXPECT_FALSE(engine.applyConfig(config)) << model;
        EXPECT_EQ(engine.readConfig().memoryModel, 32);
    }
    for (int clock : {0, 3, -1}) {
        config = engine.readConfig();
        config.clockStandard = clock;
        EXPECT_FALSE(engine.applyConfig(config)) << clock;
        EXPECT_EQ(engine.readConfig().clockStandard, 1);
    }
    config = engine.readConfig();
    config.sampleRate = 4000;
    EXPECT_TRUE(engine.applyConfig(config));
    config.sampleRate = 48000;
    EXPECT_TRUE(engine.applyConfig(config));
    EXPECT_EQ(engine.readConfig(), config);
}

TEST(EmuEngineConfig, aNewSampleRateRebuildsTheTablesAndTheTicksPerCall) {
    EmuEngine engine;
    Tune tune(examplePath("demo"));
    ASSERT_TRUE(engine.startSong(tune, 1));
    // A fraction other than zero, half a tick in 16.16 fixed point, makes it visible whether
    // applyConfig clears the accumulator.
    engine.setTickAccumulator(0x8000);
    EngineConfig config = engine.readConfig();
    config.sampleRate = 48000;
    ASSERT_TRUE(engine.applyConfig(config));
    EXPECT_EQ(engine.envelopeTables().sampleRate, 48000u);
    EXPECT_EQ(engine.envelopeTables().attackStep[0], 0xFF0000u / EnvelopeTables::attackTicks(48000, 0));
    // 48000 samples / 50 calls = 960 ticks per call, held with 16 fraction bits.
    EXPECT_EQ(engine.ticksPerCall(), 960u << 16);
    EXPECT_EQ(engine.tickAccumulator(), 0u);

    // The same rate again changes nothing.
    engine.setTickAccumulator(0x8000);
    // Reapplying an unchanged rate must keep the fraction, or a harmless configuration call would
    // shift the timing of a playing song.
    ASSERT_TRUE(engine.applyConfig(config));
    EXPECT_EQ(engine.tickAccumulator(), 0x8000u);
}

TEST(EmuEngineConfig, aSampleRateBeforeAnySongUsesFiftyCalls) {
    EmuEngine engine;
    EngineConfig config;
    config.sampleRate = 8000;
    // With no song to give a call rate, 50 per second is assumed: 8000 / 50 = 160 ticks.
    ASSERT_TRUE(engine.applyConfig(config));
    EXPECT_EQ(engine.ticksPerCall(), 160u << 16);
}

// Init: STA $C000, STX $C001, STY $C002, RTS.
PsidLayout registerStoringTune(std::uint16_t songs) {
    // The three stores take 9 bytes and the first RTS is the tenth, so the second RTS lies at
    // $100A and serves as an empty play routine.
    PsidLayout layout;
    layout.songs = songs;
    layout.data = {0x8D, 0x00, 0xC0, 0x8E, 0x01, 0xC0, 0x8C, 0x02, 0xC0, 0x60, 0x60};
    layout.play = 0x100A;
    return layout;
}

TEST(EmuEngineStart, theSongIndexIsPassedInAXAndY) {
    const struct {
        std::uint16_t song;
        std::uint8_t index;
    } cases[] = {{1, 0}, {2, 1}, {256, 255}, {0, 2} /* the default song, 3 */, {300, 2}};
    // With 256 songs the highest index, 255, still fits a register. Song 300 is out of range and
    // falls back to the default song 3, the same as song 0, so both pass index 2.
    PsidLayout layout = registerStoringTune(256);
    layout.startSong = 3;
    auto tune = loadTune(layout, "registers");
    ASSERT_TRUE(tune->ok());
    EmuEngine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        ASSERT_TRUE(engine.startSong(*tune, c.song));
        EXPECT_EQ(engine.ram()[0xC000], c.index);
        EXPECT_EQ(engine.ram()[0xC001], c.index);
        EXPECT_EQ(engine.ram()[0xC002], c.index);
    }
}

TEST(EmuEngineStart, preparesMemoryVoicesAndPort) {
    EmuEngine engine;
    Tune tune(examplePath("songs"));
    ASSERT_TRUE(tune.ok()) << tune.statusText();
    ASSERT_TRUE(engine.startSong(tune, 0));
    EXPECT_EQ(tune.info().currentSong, 2);
    EXPECT_EQ(engine.initResult().end, RoutineEnd::Returned);
    EXPECT_EQ(engine.playPort(), C64Memory::portValueFor(tune.info().playAddress));
    // This tune names a play address, so no interrupt handler is looked up and the address stays
    // 0.
    EXPECT_EQ(engine.songStart().irqAddress, 0);
    EXPECT_EQ(engine.ioImage()[0xD418], 0x1F) << "the init routine's volume and filter mode";
    // $0314 and $0315 hold the KERNAL's default handler $EA31, low byte first, which this init
    // leaves in place.
    EXPECT_EQ(engine.ram()[0x0314], 0x31);
    EXPECT_EQ(engine.ram()[0x0315], 0xEA);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(engine.voice(v).envelopeState, EnvelopeState::kSilent);

    // Song 3 is CIA-timed; the tune's init sets its timer.
    ASSERT_TRUE(engine.startSong(tune, 3));
    EXPECT_STREQ(engine.songStart().speedText, "CIA 1 Timer A (PAL)");
    playFrame(engine);
    // 19656 cycles are one PAL frame, 312 lines of 63 cycles, so this timer calls the player once
    // per frame.
    EXPECT_EQ(engine.frameCycles(), 19656);
}

TEST(EmuEngineStart, aTuneWithItsOwnHandlerIsFoundThroughTheKernalVector) {
    EmuEngine engine;
    Tune tune(examplePath("irq"));
    ASSERT_TRUE(tune.ok()) << tune.statusText();
    ASSERT_TRUE(engine.startSong(tune, 1));
    const std::uint16_t handler = static_cast<std::uint16_t>(engine.ram()[0x0314] | engine.ram()[0x0315] << 8);
    // Any value but the default $EA31 shows that init installed a handler of its own.
    EXPECT_NE(handler, 0xEA31);
    EXPECT_EQ(engine.songStart().irqAddress, handler);
    // The handler plays: the first frame starts notes on all three voices.
    const RoutineResult result = playFrame(engine);
    EXPECT_EQ(result.end, RoutineEnd::Returned);
    for (int v = 0; v < 3; ++v) {
        EXPECT_TRUE(engine.writeFlags().gateSetWritten(v)) << v;
        EXPECT_TRUE(engine.writeFlags().gateClearWritten(v)) << v;
    }
}

TEST(EmuEngineStart, withTheKernalSwitchedOutTheHandlerComesFromFFFE) {
    // Init: LDA #$35, STA $01, LDA #$34, STA $FFFE, LDA #$12, STA $FFFF, RTS.
    PsidLayout layout;
    // A play address of 0 makes the engine take the handler from an interrupt vector once init has
    // run.
    layout.play = 0;
    layout.data = {0xA9, 0x35, 0x85, 0x01, 0xA9, 0x34, 0x8D, 0xFE, 0xFF, 0xA9, 0x12, 0x8D, 0xFF, 0xFF, 0x60};
    auto tune = loadTune(layout, "fffe");
    EmuEngine engine;
    ASSERT_TRUE(engine.startSong(*tune, 1));
    // Port value $35 has bit 1 clear, which banks the KERNAL out, so the vector is read from RAM:
    // $34 at $FFFE and $12 at $FFFF give $1234.
    EXPECT_EQ(engine.songStart().irqAddress, 0x1234);

    // With bit 1 of the port set the KERNAL vector is taken.
    layout.data[1] = 0x36;
    // The changed byte is the operand of LDA #$35. Init still writes $FFFE and $FFFF, but with
    // port value $36 those bytes do not count, and the untouched vector at $0314 gives $EA31.
    auto kernal = loadTune(layout, "kernalVector");
    ASSERT_TRUE(engine.startSong(*kernal, 1));
    EXPECT_EQ(engine.songStart().irqAddress, 0xEA31);
}

TEST(EmuEngineStart, failsForAnUnloadedTune) {
    EmuEngine engine;
    Tune empty;
    EXPECT_FALSE(engine.startSong(empty, 1));
}

TEST(EmuEngineStart, dataLargerThanMemoryFailsAfterTheTimingIsSet) {
    PsidLayout layout;
    // $10001 bytes are one more than the 64 KB address space. The file itself loads, so the size
    // is refused only when the song starts.
    layout.data.assign(0x10001, 0x60);
    auto tune = loadTune(layout, "huge");
    ASSERT_TRUE(tune->ok()) << tune->statusText();
    EmuEngine engine;
    EXPECT_FALSE(engine.startSong(*tune, 1));
    EXPECT_STREQ(tune->statusText(), "ERROR: Music data size exceeds C64 memory");
    // The engine is timed for the song (50 Hz PAL); the tune still says
    // what its file says.
    EXPECT_EQ(engine.callsPerSecond(), 50);
    EXPECT_STREQ(tune->info().speedText, "VBI");
    EXPECT_EQ(tune->info().songSpeed, 0);
}

TEST(EmuEngineStart, reportsWhatItFoundAndLeavesTheTuneAsTheFileSaysIt) {
    // Init: LDA #$36, STA $01, RTS: no play address, the KERNAL banked in.
    PsidLayout layout;
    layout.play = 0;
    // Bit 0 of the speed word belongs to song 1 and selects CIA timing.
    layout.speedBits = 1;
    layout.data = {0xA9, 0x36, 0x85, 0x01, 0x60};
    auto tune = loadTune(layout, "report");
    ASSERT_TRUE(tune->ok()) << tune->statusText();
    // Copied before the start, since startSong changes the tune's own record when it selects a
    // song. The copy shows that the addresses stay as they were.
    const TuneInfo before = tune->info();
    EmuEngine engine;
    const std::optional<SongStart> start = engine.startSong(*tune, 1);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->song, 1);
    EXPECT_EQ(start->songClock, EngineLimits::kClockPal);
    EXPECT_EQ(start->songSpeed, EmuEngine::kCiaSpeed);
    // The engine's text names the clock it settled on, while the tune's text below stays without
    // one.
    EXPECT_STREQ(start->speedText, "CIA 1 Timer A (PAL)");
    EXPECT_EQ(start->placement.loadAddress, before.loadAddress);
    EXPECT_EQ(start->placement.initAddress, before.initAddress);
    EXPECT_EQ(start->placement.playAddress, 0);
    EXPECT_FALSE(start->musPlayerInstalled);
    EXPECT_EQ(start->irqAddress, 0xEA31);
    EXPECT_EQ(engine.songStart().irqAddress, start->irqAddress);
    // The file's facts, with the song selected.
    EXPECT_STREQ(tune->info().speedText, "CIA 1 Timer A");
    EXPECT_EQ(tune->info().songSpeed, Tune::ciaSpeed);
    EXPECT_EQ(tune->info().loadAddress, before.loadAddress);
    EXPECT_EQ(tune->info().initAddress, before.initAddress);
    EXPECT_EQ(tune->info().playAddress, 0);
    EXPECT_EQ(tune->info().currentSong, 1);
}

TEST(EmuEngineStart, dataRunningPastTheTopWrapsToZeroPage) {
    // 300 bytes at $FF00: $FF00-$FFFF, then $0000-$002B. The init routine
    // at $FF00 is an RTS.
    PsidLayout layout;
    layout.load = 0xFF00;
    layout.init = 0xFF00;
    layout.play = 0xFF01;
    layout.data.assign(300, 0x60);
    // Byte 256 is the first to wrap, so each wrapped byte holds its own address: byte 258 puts 2
    // at $0002 and byte 299 puts 43 at $002B. $002C lies just past the data and must stay 0.
    for (std::size_t i = 256; i < 300; ++i) layout.data[i] = static_cast<std::uint8_t>(i);
    auto tune = loadTune(layout, "wrap");
    EmuEngine engine;
    ASSERT_TRUE(engine.startSong(*tune, 1));
    EXPECT_EQ(engine.ram()[0x0002], 2);
    EXPECT_EQ(engine.ram()[0x002B], 43);
    EXPECT_EQ(engine.ram()[0x002C], 0);
}

TEST(EmuEngineStart, aSecondStartBeginsFromScratch) {
    EmuEngine engine;
    EngineConfig config = engine.readConfig();
    config.randomSeed = 9;
    ASSERT_TRUE(engine.applyConfig(config));
    Tune tune(examplePath("demo"));
    ASSERT_TRUE(engine.startSong(tune, 1));
    for (int frame = 0; frame < 20; ++frame) playFrame(engine);
    // These three changes stand for traces of the first run in RAM, in a voice and in the random
    // state; each has to be gone after the second start.
    engine.ram()[0x8000] = 0x55;
    engine.voice(1).envelopeLevel = 200;
    engine.memory().setRandomState(12345);  // as if the tune had read the raster
    ASSERT_TRUE(engine.startSong(tune, 1));
    EXPECT_EQ(engine.ram()[0x8000], 0);
    EXPECT_EQ(engine.voice(1).envelopeLevel, 0);
    // The seed 9 differs from both the default 0 and the 12345 set above, so only a real reseeding
    // from the configuration passes.
    EXPECT_EQ(engine.memory().randomState(), 9u) << "the raster and timer reads start from the seed again";
}

TEST(EmuEngineSid, resetSilencesTheVoicesAndKeepsMemoryAndTiming) {
    EmuEngine engine;
    Tune tune(examplePath("demo"));
    ASSERT_TRUE(engine.startSong(tune, 1));
    playFrame(engine);
    for (int v = 0; v < 3; ++v) {
        VoiceState& voice = engine.voice(v);
        voice.frequency = 0x1234;
        voice.control = 0x41;
        voice.attackDecay = 0x0F;
        voice.sustainLevel = 200;
        // The step routine and the state name the same phase and are set together, so the envelope
        // really runs in the next step.
        voice.envelopeStep = envelopeOpFor(EnvelopeState::kStartAttack);
        voice.envelopeState = EnvelopeState::kStartAttack;
    }
    // 882 ticks are one call at 44100 Hz and 50 calls per second. The two assertions that follow
    // make sure there is a level and a gate flag for the reset to clear.
    engine.advanceEnvelopes(882);
    ASSERT_GT(engine.voice(0).envelopeLevel, 0);
    ASSERT_TRUE(engine.writeFlags().gateSetWritten(0));
    // Saved before the reset, which clears the voices and the gate flags but must leave the
    // register image and the frame length alone.
    const std::uint8_t d404 = engine.ioImage()[0xD404];
    const std::uint16_t frame = engine.frameCycles();

    engine.resetSid();
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const VoiceState& voice = engine.voice(v);
        EXPECT_EQ(voice.frequency, 0u);
        EXPECT_EQ(voice.control, 0);
        EXPECT_EQ(voice.envelopeLevel, 0);
        EXPECT_EQ(voice.envelopeState, EnvelopeState::kSilent);
        EXPECT_EQ(voice.envelopeStep, nullptr);
        EXPECT_EQ(voice.syncSource, (v + 2) % 3);
        EXPECT_EQ(voice.syncTarget, (v + 1) % 3);
        EXPECT_FALSE(engine.writeFlags().gateSetWritten(v));
        EXPECT_FALSE(engine.writeFlags().gateClearWritten(v));
    }
    EXPECT_EQ(engine.ioImage()[0xD404], d404);
    EXPECT_EQ(engine.frameCycles(), frame);
}

TEST(EmuEngineBounds, anInitThatNeverReturnsStopsAtItsBound) {
    // Init: JMP $1000 (for ever). The song still starts: what the init did
    // so far stands, and play calls go on.
    PsidLayout layout;
    layout.data = {0x4C, 0x00, 0x10, 0x60};
    layout.play = 0x1003;
    auto tune = loadTune(layout, "endlessInit");
    EmuEngine engine;
    engine.setInstructionLimits(100000, 5000);
    ASSERT_TRUE(engine.startSong(*tune, 1));
    EXPECT_EQ(engine.initResult().end, RoutineEnd::InstructionLimit);
    // The count equals the limit exactly: each JMP is one instruction, and the 100000th is the
    // last one run.
    EXPECT_EQ(engine.initResult().instructions, 100000u);
    const RoutineResult play = playFrame(engine);
    EXPECT_EQ(play.end, RoutineEnd::Returned);
}

TEST(EmuEngineBounds, aPlayCallThatNeverReturnsIsCapturedWhereItStopped) {
    // Play: INC $D404 in a loop, so the gate flags show what the loop wrote.
    PsidLayout layout;
    layout.play = 0x1001;
    layout.data = {0x60, 0xEE, 0x04, 0xD4, 0x4C, 0x01, 0x10};
    auto tune = loadTune(layout, "endlessPlay");
    EmuEngine engine;
    // Each pass of the loop is two instructions, so the odd limit of 2001 stops right after an
    // INC, with 1001 INCs and 1000 JMPs done.
    engine.setInstructionLimits(1000, 2001);
    ASSERT_TRUE(engine.startSong(*tune, 1));
    const RoutineResult play = playFrame(engine);
    EXPECT_TRUE(play.hitLimit());
    EXPECT_EQ(play.instructions, 2001u);
    // 1001 INCs of the 2001 instructions; the first one read back 15, the
    // last byte the memory reset wrote to the SID.
    EXPECT_EQ(engine.ioImage()[0xD404], (15 + 1001) & 0xFF);
    EXPECT_TRUE(engine.writeFlags().gateSetWritten(0));
    EXPECT_TRUE(engine.writeFlags().gateClearWritten(0));
    // The next call starts afresh.
    EXPECT_TRUE(playFrame(engine).hitLimit());
    // The second call enters at the INC again and adds another 1001 to the value left by the
    // first: 15 + 2002 = 2017, or $7E1, leaves $E1.
    EXPECT_EQ(engine.ioImage()[0xD404], (15 + 2 * 1001) & 0xFF);
}

TEST(EmuEngineBounds, defaultBoundsApplyToInitAndPlay) {
    EmuEngine engine;
    EXPECT_EQ(engine.initInstructionLimit(), EmuEngine::kInitInstructionLimit);
    EXPECT_EQ(engine.playInstructionLimit(), EmuEngine::kPlayInstructionLimit);
    Tune tune(examplePath("demo"));
    ASSERT_TRUE(engine.startSong(tune, 1));
    // Init has already run when startSong returns, so the CPU now carries the limit for play
    // calls.
    EXPECT_EQ(engine.cpu().instructionLimit(), EmuEngine::kPlayInstructionLimit);
}

}  // namespace
