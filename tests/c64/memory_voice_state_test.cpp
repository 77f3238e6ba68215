// VoiceState's reset record and the SID write flags' bookkeeping.
#include <gtest/gtest.h>

#include "c64/voice_state.h"

using namespace resonote;

namespace {

TEST(VoiceStateTest, silentRecordsFormTheSyncRing) {
    // Voice v is synchronised by v - 1 and synchronises v + 1, round the three.
    const int source[3] = {2, 0, 1};
    // This table is the inverse of the one above. Voice 0 wraps back to source 2, and voice 2
    // wraps forward to target 0.
    const int target[3] = {1, 2, 0};
    for (int voice = 0; voice < 3; ++voice) {
        const VoiceState v = VoiceState::silent(voice);
        EXPECT_EQ(v.syncSource, source[voice]);
        EXPECT_EQ(v.syncTarget, target[voice]);
        EXPECT_EQ(v.envelopeState, EnvelopeState::kSilent);
        EXPECT_EQ(v.envelopeStep, nullptr);
        EXPECT_EQ(v.frequency, 0u);
        EXPECT_EQ(v.pulseWidth, 0);
        EXPECT_EQ(v.control, 0);
        // An OR is zero just when each operand is zero, so one check covers five fields.
        EXPECT_EQ(v.attackDecay | v.sustainRelease | v.syncPitch | v.gateSetWritten | v.gateClearWritten, 0);
        EXPECT_EQ(v.envelopeCounter | v.envelopeRate, 0u);
        EXPECT_EQ(v.envelopeLevel | v.sustainLevel, 0);
    }
}

// The codes are spelt as plain numbers, so renumbering the enum fails here. They run in steps of
// two from 4 to 14.
TEST(VoiceStateTest, stateCodesAreTheOnesTheWritersTest) {
    EXPECT_EQ(EnvelopeState::kAttack, 4);
    EXPECT_EQ(EnvelopeState::kDecay, 6);
    EXPECT_EQ(EnvelopeState::kSustain, 8);
    EXPECT_EQ(EnvelopeState::kRelease, 10);
    EXPECT_EQ(EnvelopeState::kRedecay, 12);
    EXPECT_EQ(EnvelopeState::kSilent, 14);
}

TEST(SidWriteFlagsTest, eachVoiceHasItsControlRegister) {
    SidWriteFlags flags;
    // A voice has seven SID registers with control at offset 4, hence 4, 11 and 18. Bit 0 is the
    // gate: 0x41 sets it, 0x40 clears it.
    flags.record(4, 0x41);
    flags.record(11, 0x40);
    // Voice 2 gets both writes, and the later clear must not erase the recorded set.
    flags.record(18, 0x11);
    flags.record(18, 0x10);
    EXPECT_EQ(flags.gateSetWritten(0), 1);
    EXPECT_EQ(flags.gateClearWritten(0), 0);
    EXPECT_EQ(flags.gateSetWritten(1), 0);
    EXPECT_EQ(flags.gateClearWritten(1), 1);
    EXPECT_EQ(flags.gateSetWritten(2), 1);
    EXPECT_EQ(flags.gateClearWritten(2), 1);
    // Setting the pair replaces what was recorded: the set flag drops from 1 to 0.
    flags.setGateFlags(2, 0, 1);
    EXPECT_EQ(flags.gateSetWritten(2), 0);
    EXPECT_EQ(flags.gateClearWritten(2), 1);
}

}  // namespace
