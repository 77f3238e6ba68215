// Building ConversionSettings from the stored options.
#include <gtest/gtest.h>

#include "core/settings_store.h"

using namespace resonote;

namespace k = settings_keys;

// Checks how stored options become a ConversionSettings record. A MemorySettingsStore is filled
// through writeInteger and writeText, and conversionSettingsFrom reads it, taking the output kind
// and the seconds as arguments. A key that was not written falls back to its default, which this
// first test pins down with an empty store. The later tests cover the translation of stored
// values, the key table that holds the defaults, and the parsers that turn stored text into
// numbers.
TEST(ConversionSettingsFrom, EmptyStoreGivesTheBuiltInDefaults) {
    const MemorySettingsStore store;
    const ConversionSettings s = conversionSettingsFrom(store, 1, 180);
    EXPECT_EQ(s.outputKind, 1);
    EXPECT_EQ(s.seconds, 180);
    EXPECT_FALSE(s.forceNtsc);
    EXPECT_TRUE(s.checkEnvelope);
    EXPECT_TRUE(s.detectTempo);
    EXPECT_EQ(s.tempo, 125.0f);
    EXPECT_EQ(s.timebase, 384);
    EXPECT_EQ(s.speedScale, 1.0f);
    EXPECT_EQ(s.pitchBendSensitivity, 96);
    EXPECT_EQ(s.pitchToNote, 0);
    EXPECT_EQ(s.pitchToNoteThreshold, 1);
    EXPECT_EQ(s.pitchToNoteHold, 0);
    EXPECT_EQ(s.muteVoice, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(s.pitchToWheel, -1);
    EXPECT_EQ(s.extraEvents, 0);
    EXPECT_EQ(s.noiseMode, 1);
    EXPECT_EQ(s.randomSeed, 0);
    EXPECT_EQ(s.syncPitch, 0);
    EXPECT_EQ(s.hundredths, 1);
    EXPECT_FALSE(s.englishNotes);
    EXPECT_FALSE(s.noFrequencyColumn);
    EXPECT_FALSE(s.alwaysNotes);
    EXPECT_FALSE(s.generalMidi);
    EXPECT_EQ(s.quantize, 0);
    // The record's own initialisers are the same defaults.
    ConversionSettings defaults;
    // Only the output kind is set, to the 1 passed above. The other fields must match through
    // their own initialisers, so a default changed in just one of the two places fails here.
    defaults.outputKind = 1;
    EXPECT_EQ(s, defaults);
}

TEST(ConversionSettingsFrom, StoredValues) {
    // One row of the table: store writes the options, check judges the resulting record. Both are
    // plain function pointers, so the lambdas must not capture anything.
    struct Case {
        const char* what;
        void (*store)(MemorySettingsStore&);
        bool (*check)(const ConversionSettings&);
    };
    const Case cases[] = {
        {"P2N custom",
         [](MemorySettingsStore& s) {
             // P2N_Mode decides where pitchToNote comes from. In mode 2 it is the number in
             // P2N_Arg, which is stored as text: "7" gives 7.
             s.writeInteger(k::kOptions, "P2N_Mode", 2);
             s.writeText(k::kOptions, "P2N_Arg", "7");
         },
         [](const ConversionSettings& c) { return c.pitchToNote == 7; }},
        {"P2N held pitch",
         [](MemorySettingsStore& s) {
             // Mode 3 ignores P2N_Arg: pitchToNote stays 0 despite the "7", and P2N_Hold supplies
             // pitchToNoteHold instead.
             s.writeInteger(k::kOptions, "P2N_Mode", 3);
             s.writeText(k::kOptions, "P2N_Arg", "7");
             s.writeInteger(k::kOptions, "P2N_Hold", 5);
         },
         [](const ConversionSettings& c) { return c.pitchToNote == 0 && c.pitchToNoteHold == 5; }},
        {"P2N_Hold counts only in held pitch",
         [](MemorySettingsStore& s) {
             // Mode 1 gives -1, meaning all, and the stored hold of 5 must not leak into the
             // record.
             s.writeInteger(k::kOptions, "P2N_Mode", 1);
             s.writeInteger(k::kOptions, "P2N_Hold", 5);
         },
         [](const ConversionSettings& c) { return c.pitchToNote == -1 && c.pitchToNoteHold == 0; }},
        {"P2N all ignores the argument",
         [](MemorySettingsStore& s) {
             s.writeInteger(k::kOptions, "P2N_Mode", 1);
             s.writeText(k::kOptions, "P2N_Arg", "7");
         },
         [](const ConversionSettings& c) { return c.pitchToNote == -1; }},
        {"P2N custom 0 is none",
         [](MemorySettingsStore& s) {
             // A custom argument of 0 ends up as the same value that stands for none.
             s.writeInteger(k::kOptions, "P2N_Mode", 5);
             s.writeText(k::kOptions, "P2N_Arg", "0");
         },
         [](const ConversionSettings& c) { return c.pitchToNote == 0; }},
        {"P2W none", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "P2W_Mode", 0); },
         [](const ConversionSettings& c) { return c.pitchToWheel == 0; }},
        {"P2W custom -1 is all",
         [](MemorySettingsStore& s) {
             // The argument may be negative, and -1 is the value that stands for all here as well.
             s.writeInteger(k::kOptions, "P2W_Mode", 2);
             s.writeText(k::kOptions, "P2W_Arg", "-1");
         },
         [](const ConversionSettings& c) { return c.pitchToWheel == -1; }},
        {"Check_Envelope 2 is off", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "Check_Envelope", 2); },
         [](const ConversionSettings& c) { return !c.checkEnvelope; }},
        {"SMPTE_Time 1 gives frames", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "SMPTE_Time", 1); },
         [](const ConversionSettings& c) { return c.hundredths == 0; }},
        {"SMPTE_Time 2 keeps hundredths", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "SMPTE_Time", 2); },
         [](const ConversionSettings& c) { return c.hundredths == 1; }},
        {"Noise_Mode and Extra_Events as stored",
         [](MemorySettingsStore& s) {
             // These two are numbers, not switches, so they reach the record unchanged.
             s.writeInteger(k::kOptions, "Noise_Mode", 3);
             s.writeInteger(k::kOptions, "Extra_Events", 7);
         },
         [](const ConversionSettings& c) { return c.noiseMode == 3 && c.extraEvents == 7; }},
        {"mutes and text options",
         [](MemorySettingsStore& s) {
             // A switch is on only when exactly 1 is stored. Voice 1 is not written and voice 3
             // holds 2, so voice 2 alone is muted.
             s.writeInteger(k::kOptions, "Mute_Voice2", 1);
             s.writeInteger(k::kOptions, "Mute_Voice3", 2);
             s.writeInteger(k::kOptions, "Text_English_Notes", 1);
             s.writeInteger(k::kOptions, "Text_Always_Notes", 1);
             s.writeInteger(k::kOptions, "Text_Inhibit_Freq_Display", 1);
             s.writeInteger(k::kOptions, "Force_NTSC", 1);
         },
         [](const ConversionSettings& c) {
             return c.muteVoice == std::array<bool, 3>{false, true, false} && c.englishNotes && c.alwaysNotes &&
                    c.noFrequencyColumn && c.forceNtsc;
         }},
        {"texts as decimal numbers",
         [](MemorySettingsStore& s) {
             // Parsing skips leading blanks and stops at the first character that does not fit: "
             // 140.5 bpm" gives 140.5 and "480x" gives 480.
             s.writeText(k::kOptions, "BPM", " 140.5 bpm");
             s.writeText(k::kOptions, "PPQ", "480x");
             // Text without a number gives 0, not the default of 1.0. Defaults stand in for
             // missing keys only at this level; the convert command reports bad values in a
             // settings file and replaces them itself.
             s.writeText(k::kOptions, "Speed_Scale", "abc");
             s.writeText(k::kOptions, "Pitchbend_Sensitivity", "+12");
             // An empty text still counts as stored, so the threshold becomes 0 and not its
             // default of 1.
             s.writeText(k::kOptions, "P2N_Threshold", "");
         },
         [](const ConversionSettings& c) {
             return c.tempo == 140.5f && c.timebase == 480 && c.speedScale == 0.0f && c.pitchBendSensitivity == 12 &&
                    c.pitchToNoteThreshold == 0;
         }},
        {"Sync_Pitch 1 is the own pitch", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "Sync_Pitch", 1); },
         [](const ConversionSettings& c) { return c.syncPitch == ConversionSettings::kOwnPitchUnderSync; }},
        {"Random_Seed as stored", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "Random_Seed", 99); },
         [](const ConversionSettings& c) { return c.randomSeed == 99; }},
        {"General MIDI with quantizing",
         [](MemorySettingsStore& s) {
             s.writeInteger(k::kOptions, "General_MIDI", 1);
             s.writeInteger(k::kOptions, "Quantize", 4);
         },
         [](const ConversionSettings& c) { return c.generalMidi && c.quantize == 4; }},
        {"General_MIDI 2 is off", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "General_MIDI", 2); },
         [](const ConversionSettings& c) { return !c.generalMidi; }},
        {"Detect_BPM 0", [](MemorySettingsStore& s) { s.writeInteger(k::kOptions, "Detect_BPM", 0); },
         [](const ConversionSettings& c) { return !c.detectTempo; }},
    };
    for (const auto& c : cases) {
        // A fresh store for each row keeps one row's options from reaching the next.
        MemorySettingsStore store;
        c.store(store);
        // The check yields only true or false, so the row's description is what identifies a
        // failure.
        EXPECT_TRUE(c.check(conversionSettingsFrom(store, 0, 60))) << c.what;
    }
}

TEST(SettingsKeys, EveryKeyOnceWithItsKindAndDefault) {
    // The counts are fixed on purpose: adding or removing a key means changing them here too.
    EXPECT_EQ(k::optionKeys().size(), 30u);
    EXPECT_EQ(k::settingKeys().size(), 3u);
    for (const SettingKey& key : k::optionKeys()) {
        EXPECT_EQ(key.section, "Options");
        // Compares addresses, not contents. If two entries shared a name, the lookup could return
        // only one of them and the other would fail, which is how the test proves that names are
        // unique.
        EXPECT_EQ(k::findOptionKey(key.name), &key) << key.name;
    }
    EXPECT_EQ(k::findOptionKey("Last_Save_Dir"), nullptr);  // a key of "Settings"
    EXPECT_EQ(k::findOptionKey("bpm"), nullptr);            // names are exact
    const MemorySettingsStore empty;
    // With nothing stored, the read functions return the default carried by the key itself.
    EXPECT_EQ(readInteger(empty, k::kSeconds), 180);
    EXPECT_EQ(readText(empty, k::kSonglengthDatabase), "None");
    EXPECT_EQ(readText(empty, k::kLastSaveDir), "-");
    // BPM is a number to the user but is kept as text, which leaves room for a fraction such as
    // 125.0; the float parser converts it later.
    EXPECT_EQ(k::kBpm.kind, SettingKind::Text);
    EXPECT_EQ(k::kP2nMode.kind, SettingKind::Integer);
}

TEST(StoredNumbers, ParseLikeTheCLibraryWithoutLocale) {
    EXPECT_EQ(parseStoredInteger("384"), 384);
    EXPECT_EQ(parseStoredInteger("  -7 "), -7);
    // Integer parsing stops at the point, so the fraction is cut off, not rounded.
    EXPECT_EQ(parseStoredInteger("12.9"), 12);
    EXPECT_EQ(parseStoredInteger("x1"), 0);
    // Too large for a 32-bit int. The result is 0, not the nearest value that fits.
    EXPECT_EQ(parseStoredInteger("99999999999"), 0);  // out of range
    EXPECT_EQ(parseStoredFloat("125.0"), 125.0f);
    // Exponents are accepted, and as the next line shows, no digit is needed before the point.
    EXPECT_EQ(parseStoredFloat("1e1"), 10.0f);
    EXPECT_EQ(parseStoredFloat("-.5"), -0.5f);
    EXPECT_EQ(parseStoredFloat(""), 0.0f);
}
