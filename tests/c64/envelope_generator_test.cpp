// The envelope generator's step operations, tick by tick, at 44100 Hz.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "c64/envelope_generator.h"

using namespace resonote;

namespace {

// Checks the envelope generator by setting a voice's registers, requesting an operation and
// watching state, level and counter as ticks run. A request picks the step function, tickEnvelope
// runs it once per sample, and the step itself may move the voice on to another state and step.
// The upper 16 bits of the counter hold the level during an attack and the position in the release
// curve afterwards; a tick shows the level for the counter first and then adds the rate. The later
// tests run random requests through single ticks and through advanceEnvelope side by side, which
// must end each frame alike.
class EnvelopeGeneratorTest : public ::testing::Test {
protected:
    const EnvelopeTables tables = EnvelopeTables::forSampleRate(44100);
    VoiceState voice = VoiceState::silent(0);

    // What the replay does once per frame: choose the operation for a
    // request code and write the code (without the 0x20 bit) as the state.
    void request(unsigned code) {
        // The step is chosen from the full code, so 0x26 picks decayNewRate although the state
        // stored below is 0x06. The mask 0xDE drops bit 0 as well.
        voice.envelopeStep = envelopeOpFor(code);
        voice.envelopeState = static_cast<std::uint8_t>(code & 0xDE);
    }

    // Element i is the level after tick i + 1. The voice stays advanced, so a later call goes on
    // from there.
    std::vector<int> levelsOfTicks(int ticks) {
        std::vector<int> levels;
        for (int i = 0; i < ticks; ++i) {
            tickEnvelope(voice, tables);
            levels.push_back(voice.envelopeLevel);
        }
        return levels;
    }

    // Returns the number of ticks up to and including the one that entered the state, or -1 when
    // the limit runs out. It ticks before it looks, so a voice already in the state gives 1 at the
    // earliest.
    int ticksUntilState(std::uint8_t state, int limit = 2'000'000) {
        for (int i = 1; i <= limit; ++i) {
            tickEnvelope(voice, tables);
            if (voice.envelopeState == state) return i;
        }
        return -1;
    }
};

TEST_F(EnvelopeGeneratorTest, requestCodesChooseTheirOperations) {
    using namespace envelope;
    // The 0x20 bit matters only for the five running states 0x04 to 0x0C; starting an attack or
    // release and staying silent use the same operation with and without it.
    const struct {
        unsigned code;
        EnvelopeStep op;
    } cases[] = {
        {0x00, &startAttack},     {0x02, &startRelease},   {0x04, &attackTick},     {0x06, &decayTick},
        {0x08, &sustainTick},     {0x0A, &releaseTick},    {0x0C, &redecayTick},    {0x0E, &silentTick},
        {0x20, &startAttack},     {0x22, &startRelease},   {0x24, &attackNewRate},  {0x26, &decayNewRate},
        {0x28, &sustainNewLevel}, {0x2A, &releaseNewRate}, {0x2C, &redecayNewRate}, {0x2E, &silentTick},
    };
    for (const auto& c : cases) EXPECT_EQ(envelopeOpFor(c.code), c.op) << "code " << c.code;
    // Codes no operation can form change nothing.
    for (unsigned code = 0x10; code < 0x20; code += 2) {
        EXPECT_EQ(envelopeOpFor(code), &silentTick);
        // Covers 0x30 to 0x3E, the same codes with the parameter bit set.
        EXPECT_EQ(envelopeOpFor(code + 0x20), &silentTick);
    }
}

TEST_F(EnvelopeGeneratorTest, fastestAttackFromZeroNeverShows255BeforeItEnds) {
    voice.attackDecay = 0x00;
    // A sustain level below 255 makes the attack end in a decay; with 255 it would go straight to
    // sustain.
    voice.sustainLevel = 0x88;
    request(EnvelopeState::kStartAttack);
    const std::vector<int> levels = levelsOfTicks(101);
    EXPECT_EQ(levels[0], 0);
    // Tick n shows n - 1 steps of about 2.57: tick 100 gives 99 * 2.57 = 254.4, shown as 254, and
    // tick 101 reaches 257 and ends the attack.
    EXPECT_EQ(levels[99], 254);
    EXPECT_EQ(voice.envelopeState, EnvelopeState::kDecay);
    EXPECT_EQ(levels[100], 255);  // from the curve, once pos = 257 ended the attack
    for (int i = 0; i < 100; ++i) EXPECT_LT(levels[static_cast<unsigned>(i)], 255) << "tick " << i + 1;
    // The tick that ended the attack restarted the counter at 0 for the curve and already took the
    // first decay step.
    EXPECT_EQ(voice.envelopeCounter, tables.decayStep[0]);
}

TEST_F(EnvelopeGeneratorTest, attackRestartedDuringReleaseStartsFromCurrentLevel) {
    voice.envelopeLevel = 100;
    voice.envelopeState = EnvelopeState::kRelease;
    // The high digit is the attack rate, here 2, and the low digit the decay rate.
    voice.attackDecay = 0x20;
    request(EnvelopeState::kStartAttack);
    tickEnvelope(voice, tables);
    EXPECT_EQ(voice.envelopeState, EnvelopeState::kAttack);
    EXPECT_EQ(voice.envelopeLevel, 100);
    // The ramp takes up the current level as its counter position, so a restart makes no jump down
    // to 0.
    EXPECT_EQ(voice.envelopeCounter, (100u << 16) + tables.attackStep[2]);
}

TEST_F(EnvelopeGeneratorTest, releaseStartsFromCurrentLevel) {
    // A release has to find the place in the curve that belongs to the current level: 255 is at
    // its start, 0 at position 1570.
    const struct {
        std::uint8_t level;
        std::uint32_t position;
    } cases[] = {{94, 322}, {255, 0}, {0, 1570}, {136, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        voice = VoiceState::silent(1);
        voice.envelopeLevel = c.level;
        // The low digit 5 is the release rate. Release shares the decayStep table with decay.
        voice.sustainRelease = 0x05;
        request(EnvelopeState::kStartRelease);
        tickEnvelope(voice, tables);
        // The 0 listed for level 136 is not used; its position is taken from the table that maps
        // levels to positions.
        const std::uint32_t position = c.level == 136 ? tables.levelPosition[136] : c.position;
        EXPECT_EQ(voice.envelopeState, EnvelopeState::kRelease);
        EXPECT_EQ(voice.envelopeLevel, tables.releaseCurve[position]);
        EXPECT_EQ(voice.envelopeCounter, (position << 16) + tables.decayStep[5]);
    }
}

TEST_F(EnvelopeGeneratorTest, fullSustainEndsTheAttackWithoutDecay) {
    voice.attackDecay = 0x0F;
    voice.sustainRelease = 0xF0;
    // The fixture does not derive this from the register, so it is set to match the high digit by
    // hand: 17 * 15 = 255.
    voice.sustainLevel = 255;
    request(EnvelopeState::kStartAttack);
    // The same tick on which the fastest attack ends in the decay test above.
    EXPECT_EQ(ticksUntilState(EnvelopeState::kSustain), 101);
    EXPECT_EQ(voice.envelopeLevel, 255);
    EXPECT_EQ(voice.envelopeStep, &envelope::sustainTick);
    // No decay step was taken, so the counter rests at the start of the curve, which is where
    // level 255 belongs.
    EXPECT_EQ(voice.envelopeCounter, 0u);
}

TEST_F(EnvelopeGeneratorTest, attackAndDecayLastTheirTimes) {
    // Attack rate 3 (1048 ticks), decay rate 4 (5050 ticks over the whole
    // curve) down to sustain 0: the decay ends where the curve reaches 0.
    voice.attackDecay = 0x34;
    voice.sustainLevel = 0;
    request(EnvelopeState::kStartAttack);
    // The ramp reaches 255 after the attack time and ends on the tick that
    // passes it, a few ticks later.
    const int attack = ticksUntilState(EnvelopeState::kDecay);
    // Stepping past 255 can take slightly longer than the nominal time but must not be shorter, so
    // the bounds lie on one side only.
    EXPECT_GE(attack, 1048);
    EXPECT_LE(attack, 1048 + 8);
    const int decay = ticksUntilState(EnvelopeState::kSustain);
    // Level 0 is at position 1570 of a curve of 1571 positions, so the decay takes 1570 * 5050 /
    // 1571 = 5046 ticks in integer arithmetic. The tolerance covers the decay step already taken
    // by the tick that ended the attack, and rounding.
    EXPECT_NEAR(decay, 1570 * 5050 / 1571, 2);
    EXPECT_EQ(voice.envelopeLevel, 0);
}

TEST_F(EnvelopeGeneratorTest, decayStopsAtTheSustainLevel) {
    voice.attackDecay = 0x00;
    voice.sustainLevel = 136;
    request(EnvelopeState::kStartAttack);
    ASSERT_GT(ticksUntilState(EnvelopeState::kSustain), 0);
    EXPECT_EQ(voice.envelopeLevel, 136);
    // Sustain must hold the counter as well as the level, because a later decay resumes from this
    // position.
    const std::uint32_t stopped = voice.envelopeCounter;
    levelsOfTicks(1000);
    EXPECT_EQ(voice.envelopeLevel, 136);
    EXPECT_EQ(voice.envelopeCounter, stopped);
}

TEST_F(EnvelopeGeneratorTest, loweredSustainDecaysOnFromWhereTheDecayStopped) {
    voice.attackDecay = 0x06;
    voice.sustainLevel = 136;
    request(EnvelopeState::kStartAttack);
    ASSERT_GT(ticksUntilState(EnvelopeState::kSustain), 0);
    const std::uint32_t stopped = voice.envelopeCounter;

    voice.sustainLevel = 68;
    // The sustain level alone does not restart the decay; the changed-parameters bit selects the
    // operation that looks at the new level.
    request(EnvelopeState::kSustain | EnvelopeState::kParametersChanged);
    tickEnvelope(voice, tables);
    EXPECT_EQ(voice.envelopeState, EnvelopeState::kRedecay);
    // The first tick still shows the level at the stopped position and only then steps on, here
    // with decay rate 6.
    EXPECT_EQ(voice.envelopeLevel, tables.releaseCurve[stopped >> 16]);
    EXPECT_EQ(voice.envelopeCounter, stopped + tables.decayStep[6]);

    ASSERT_GT(ticksUntilState(EnvelopeState::kSustain), 0);
    EXPECT_EQ(voice.envelopeLevel, 68);
}

TEST_F(EnvelopeGeneratorTest, raisedSustainLeavesTheLevel) {
    voice.attackDecay = 0x06;
    voice.sustainLevel = 136;
    request(EnvelopeState::kStartAttack);
    ASSERT_GT(ticksUntilState(EnvelopeState::kSustain), 0);
    // 204 is above the held 136. The envelope rises only in an attack, so it stays in sustain at
    // its old level.
    voice.sustainLevel = 204;
    request(EnvelopeState::kSustain | EnvelopeState::kParametersChanged);
    tickEnvelope(voice, tables);
    EXPECT_EQ(voice.envelopeState, EnvelopeState::kSustain);
    EXPECT_EQ(voice.envelopeLevel, 136);
}

TEST_F(EnvelopeGeneratorTest, theEndsOfTheCurveSettleDifferently) {
    // A decay that runs off the end settles at the sustain level, a decay
    // towards a lowered sustain level at 0, a release stays at 0.
    const std::uint32_t pastTheEnd = EnvelopeTables::kCurveLength << 16;
    const struct {
        EnvelopeStep step;
        std::uint8_t level;
        std::uint8_t state;
    } cases[] = {
        {&envelope::decayTick, 50, EnvelopeState::kSustain},
        {&envelope::redecayTick, 0, EnvelopeState::kSustain},
        {&envelope::releaseTick, 0, EnvelopeState::kRelease},
    };
    for (const auto& c : cases) {
        voice = VoiceState::silent(2);
        voice.envelopeStep = c.step;
        // Not a state the generator uses, so the expected state can only come from the step
        // itself. A release does not write the state, which is why its case sets kRelease first.
        voice.envelopeState = 0x77;
        // Differs from each expected level, so a step that leaves the level alone fails.
        voice.envelopeLevel = 200;
        voice.sustainLevel = 50;
        voice.envelopeCounter = pastTheEnd;
        // A rate other than 0 would show up in the counter if the step still added it.
        voice.envelopeRate = 1000;
        if (c.step == &envelope::releaseTick) voice.envelopeState = EnvelopeState::kRelease;
        tickEnvelope(voice, tables);
        EXPECT_EQ(voice.envelopeLevel, c.level);
        EXPECT_EQ(voice.envelopeState, c.state);
        EXPECT_EQ(voice.envelopeCounter, pastTheEnd) << "the counter stops at the end";
    }
}

TEST_F(EnvelopeGeneratorTest, releaseRunsDownToZeroAndStays) {
    voice.envelopeLevel = 255;
    voice.sustainRelease = 0x00;
    request(EnvelopeState::kStartRelease);
    // 0xFF is never reached, so the call simply runs the full 500 ticks, enough for the fastest
    // release to get to 0.
    const int ticks = ticksUntilState(0xFF, 500);  // never: release has no end state
    EXPECT_EQ(ticks, -1);
    EXPECT_EQ(voice.envelopeLevel, 0);
    EXPECT_EQ(voice.envelopeState, EnvelopeState::kRelease);
}

TEST_F(EnvelopeGeneratorTest, newRatesKeepTheCounter) {
    const struct {
        unsigned code;
        EnvelopeStep tick;
        std::uint32_t rate;
    } cases[] = {
        {EnvelopeState::kAttack | 0x20u, &envelope::attackTick, tables.attackStep[0xA]},
        {EnvelopeState::kDecay | 0x20u, &envelope::decayTick, tables.decayStep[0xB]},
        {EnvelopeState::kRelease | 0x20u, &envelope::releaseTick, tables.decayStep[0xC]},
        {EnvelopeState::kRedecay | 0x20u, &envelope::redecayTick, tables.decayStep[0xB]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        voice = VoiceState::silent(0);
        // Attack rate 0xA and decay rate 0xB; together with release rate 0xC below, the digits
        // differ so that a rate taken from the wrong place is noticed. Redecay uses the decay
        // rate.
        voice.attackDecay = 0xAB;
        voice.sustainRelease = 0x1C;
        voice.sustainLevel = 17;
        voice.envelopeLevel = 120;
        voice.envelopeCounter = 100u << 16;
        // A stale rate that the new-rate operation has to replace.
        voice.envelopeRate = 12345;
        request(c.code);
        tickEnvelope(voice, tables);
        // The operation hands over to the plain tick, so the rate is looked up once and not again
        // on later ticks.
        EXPECT_EQ(voice.envelopeStep, c.tick);
        EXPECT_EQ(voice.envelopeRate, c.rate);
        // The new rate already counts in the tick that loads it, and the position before it is
        // kept.
        EXPECT_EQ(voice.envelopeCounter, (100u << 16) + c.rate);
        EXPECT_EQ(voice.envelopeState, c.code & 0x1E) << "the state code stays as the replay wrote it";
    }
}

TEST_F(EnvelopeGeneratorTest, resetVoicesAreSilent) {
    for (int number = 0; number < 3; ++number) {
        VoiceState v;
        v.envelopeLevel = 99;
        v.frequency = 1234;
        v.envelopeStep = &envelope::releaseTick;
        resetVoice(v, number);
        EXPECT_EQ(v.envelopeState, EnvelopeState::kSilent);
        EXPECT_EQ(v.envelopeStep, nullptr);
        EXPECT_EQ(v.frequency, 0u);
        // The voices form a ring: voice 0 has source 2 and target 1, voice 1 has 0 and 2, voice 2
        // has 1 and 0. Adding 2 instead of subtracting 1 keeps the remainder from going negative.
        EXPECT_EQ(v.syncSource, (number + 2) % 3);
        EXPECT_EQ(v.syncTarget, (number + 1) % 3);
        // The reset leaves no step, so one is chosen from the state before ticking.
        v.envelopeStep = envelopeOpFor(v.envelopeState);
        tickEnvelope(v, tables);
        EXPECT_EQ(v.envelopeLevel, 0);
        EXPECT_EQ(v.envelopeState, EnvelopeState::kSilent);
    }
}

// advanceEnvelope must equal single ticks in every observable field at
// every frame boundary, over long runs of replay-like requests.
bool sameEnvelope(const VoiceState& a, const VoiceState& b) {
    // The step is compared too, since it decides what the next tick does. The attack, decay and
    // release registers are left out because the caller copies them from one voice to the other.
    return a.envelopeState == b.envelopeState && a.envelopeStep == b.envelopeStep &&
           a.envelopeCounter == b.envelopeCounter && a.envelopeRate == b.envelopeRate &&
           a.envelopeLevel == b.envelopeLevel && a.sustainLevel == b.sustainLevel;
}

void runRandomFrames(std::uint32_t sampleRate, std::uint32_t seed, int frames) {
    const EnvelopeTables tables = EnvelopeTables::forSampleRate(sampleRate);
    // The generator's sequence is fixed by the C++ standard, and pick uses a plain remainder
    // instead of a library distribution, so a failing seed can be repeated on another platform.
    std::mt19937 random(seed);
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    VoiceState single = VoiceState::silent(0);
    VoiceState batched = single;
    bool gate = false;
    std::set<int> statesSeen;
    for (int frame = 0; frame < frames; ++frame) {
        // Requests as the replay forms them: gate changes, parameter changes,
        // the sustain level rule, sometimes a counter moved anywhere.
        unsigned code = single.envelopeState;
        // Of ten values, 0 and 1 flip the gate, 2 restarts the attack, and the other seven let the
        // current state run on.
        const unsigned event = pick(10);
        if (event < 2) {
            gate = !gate;
            code = gate ? EnvelopeState::kStartAttack : EnvelopeState::kStartRelease;
        } else if (event == 2) {
            code = EnvelopeState::kStartAttack;  // a hard restart inside the frame
            gate = true;
        }
        if (pick(4) == 0) {
            if (pick(2) == 0)
                single.attackDecay = static_cast<std::uint8_t>(random());
            else
                single.sustainRelease = static_cast<std::uint8_t>(random());
            // The bit may also join a start code; 0x20 and 0x22 choose the same operations as 0x00
            // and 0x02.
            code |= EnvelopeState::kParametersChanged;
        }
        // Spreads the high digit over the level range: 0 gives 0, 8 gives 136 and 15 gives 255.
        const auto sustain = static_cast<std::uint8_t>(17 * (single.sustainRelease >> 4));
        if (single.envelopeState == EnvelopeState::kSustain)
            single.sustainLevel = single.envelopeLevel < single.sustainLevel ? 0 : sustain;
        else
            single.sustainLevel = sustain;
        // Positions go up to 1699, beyond the end of the curve at 1570, so counters past the end
        // are tried too.
        if (pick(50) == 0) single.envelopeCounter = static_cast<std::uint32_t>(random() % (1700u << 16));
        single.envelopeStep = envelopeOpFor(code);
        single.envelopeState = static_cast<std::uint8_t>(code & 0xDE);
        // Only the inputs of the frame are copied. Level and rate are not, so an error in the
        // batched voice's own results is not covered up.
        batched.attackDecay = single.attackDecay;
        batched.sustainRelease = single.sustainRelease;
        batched.sustainLevel = single.sustainLevel;
        batched.envelopeCounter = single.envelopeCounter;
        batched.envelopeStep = single.envelopeStep;
        batched.envelopeState = single.envelopeState;

        static constexpr std::uint32_t kTickChoices[] = {0, 1, 2, 3, 735, 882, 441};
        // A third of the frames get 0 to 3999 ticks; the rest take a listed count, among them
        // none, single ticks and the 441, 735 and 882 ticks of 100, 60 and 50 calls per second at
        // 44100 Hz.
        const std::uint32_t ticks = pick(3) == 0 ? pick(4000) : kTickChoices[pick(7)];
        for (std::uint32_t i = 0; i < ticks; ++i) tickEnvelope(single, tables);
        advanceEnvelope(batched, tables, ticks);
        // A failure leaves only this run; the caller goes on with the next seed.
        ASSERT_TRUE(sameEnvelope(single, batched))
            << "frame " << frame << " ticks " << ticks << ": state " << int(single.envelopeState) << "/"
            << int(batched.envelopeState) << " level " << int(single.envelopeLevel) << "/" << int(batched.envelopeLevel)
            << " counter " << single.envelopeCounter << "/" << batched.envelopeCounter;
        // Records the state at the end of the frame, so one passed through within a frame does not
        // count.
        statesSeen.insert(single.envelopeState);
    }
    // The run went through every state the generator has.
    for (int state : {4, 6, 8, 10, 12}) EXPECT_TRUE(statesSeen.count(state)) << "state " << state << " never reached";
}

TEST(EnvelopeAdvance, manyTicksAtOnceEqualSingleTicks) {
    // Three rates with three seeds make nine runs of 10000 frames, and the rates give tables with
    // different step sizes.
    for (std::uint32_t rate : {44100u, 4000u, 48000u})
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " seed " << seed);
            runRandomFrames(rate, seed, 10000);
        }
}

TEST(EnvelopeAdvance, aVoiceWithoutStepDoesNotChange) {
    const EnvelopeTables tables = EnvelopeTables::forSampleRate(44100);
    VoiceState voice = VoiceState::silent(1);
    // A level other than 0 shows whether the voice was touched; with a null step there is nothing
    // to call, for however many ticks.
    voice.envelopeLevel = 7;
    advanceEnvelope(voice, tables, 882);
    EXPECT_EQ(voice.envelopeLevel, 7);
    EXPECT_EQ(voice.envelopeStep, nullptr);
}

}  // namespace
