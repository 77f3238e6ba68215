/*
 * Checks how setting texts are validated against the type and range of their keys, and what
 * happens to stored values that fail. A table of texts is run through settingValueError, then the
 * key lists are checked for defaults that pass their own validation. Last, copyCheckedSettings
 * copies from a store with bad values into an empty one, and both the messages and the resulting
 * values are examined. Messages are compared whole, so a change of wording or of a range has to be
 * made here too.
 */
#include "core/setting_values.h"

#include <gtest/gtest.h>

#include <string>

using namespace resonote;

namespace k = settings_keys;

namespace {

// Holds a reference to the key, not a copy, so the key must outlive the case; the keys used here
// are the named ones of settings_keys.
struct ValueCase {
    const SettingKey& key;
    std::string text;
    std::string error;  // empty: allowed
};

TEST(SettingValues, EveryValueIsCheckedAgainstItsKeysTypeAndRange) {
    // The form of the text is judged before its range. Spaces around a number are allowed, but hex
    // digits, trailing letters and a decimal comma are not. A whole-number key takes 384.0 yet
    // refuses 1e2, which a decimal key reads as 100. Numbers too large for an int (2147483648) or
    // for a double (1e999) must be reported as out of range and not wrap into it, while inf and
    // nan are no numbers at all.
    const ValueCase cases[] = {
        {k::kSeconds, "180", ""},
        {k::kSeconds, " 0 ", ""},
        {k::kSeconds, "abc", "Seconds=abc is not a number"},
        {k::kSeconds, "", "Seconds= is not a number"},
        {k::kSeconds, "0x10", "Seconds=0x10 is not a number"},
        {k::kSeconds, "12abc", "Seconds=12abc is not a number"},
        {k::kSeconds, "-1", "Seconds=-1 is outside 0 to 86400"},
        {k::kSeconds, "1.5", "Seconds=1.5 is not a whole number"},
        {k::kSeconds, "1e2", "Seconds=1e2 is not a whole number"},
        {k::kBpm, "125.0", ""},
        {k::kBpm, "+140.5", ""},
        {k::kBpm, "1e2", ""},
        {k::kBpm, ".5e1", ""},
        {k::kBpm, "3.5", "BPM=3.5 is outside 3.58 to 1000"},
        {k::kBpm, "1e18", "BPM=1e18 is outside 3.58 to 1000"},
        {k::kBpm, "2147483648", "BPM=2147483648 is outside 3.58 to 1000"},
        {k::kBpm, "1e999", "BPM=1e999 is outside 3.58 to 1000"},
        {k::kBpm, "inf", "BPM=inf is not a number"},
        {k::kBpm, "nan", "BPM=nan is not a number"},
        {k::kBpm, "140,5", "BPM=140,5 is not a number"},
        {k::kBpm, ".", "BPM=. is not a number"},
        {k::kBpm, "1e", "BPM=1e is not a number"},
        {k::kPpq, "384.0", ""},
        {k::kPpq, "32767", ""},
        {k::kPpq, "32768", "PPQ=32768 is outside 1 to 32767"},
        {k::kPpq, "0", "PPQ=0 is outside 1 to 32767"},
        {k::kPpq, "99999999999", "PPQ=99999999999 is outside 1 to 32767"},
        {k::kPpq, "480x", "PPQ=480x is not a number"},
        {k::kSpeedScale, "0", "Speed_Scale=0 is outside 0.01 to 100"},
        {k::kSpeedScale, "1e30", "Speed_Scale=1e30 is outside 0.01 to 100"},
        {k::kSpeedScale, "0.5", ""},
        {k::kPitchbendSensitivity, "128", "Pitchbend_Sensitivity=128 is outside 0 to 127"},
        {k::kP2nMode, "3", ""},
        {k::kP2nMode, "4", "P2N_Mode=4 is outside 0 to 3"},
        {k::kP2nHold, "0", "P2N_Hold=0 is outside 1 to 255"},
        {k::kP2nThreshold, "1000", "P2N_Threshold=1000 is outside 0 to 999"},
        {k::kNoiseMode, "4", "Noise_Mode=4 is outside 0 to 3"},
        {k::kDetectBpm, "2", "Detect_BPM=2 is outside 0 or 1"},
        {k::kForceNtsc, "1", ""},
        {k::kSonglengthDatabase, "", ""},  // free text
    };
    // An allowed value gives an empty error, so one comparison covers both outcomes.
    for (const ValueCase& c : cases)
        EXPECT_EQ(settingValueError(c.key, c.text), c.error) << c.key.name << "=" << c.text;
}

TEST(SettingValues, EveryNumericKeyHasARangeThatHoldsItsDefault) {
    // Both calls must return the same type, or the braced list does not compile.
    for (const auto keys : {k::optionKeys(), k::settingKeys()}) {
        for (const SettingKey& key : keys) {
            EXPECT_FALSE(key.meaning.empty()) << key.name;
            // The default replaces a bad stored value, so it has to pass the same check itself.
            EXPECT_EQ(valueProblem(key, defaultText(key)), "") << key.name;
            // Text keys have no range to compare. For the others the minimum must be strictly
            // below the maximum, which a switch meets with 0 and 1.
            if (key.type != SettingType::Text) {
                EXPECT_LT(key.minimum, key.maximum) << key.name;
            }
        }
    }
    // These range words also end the "is outside" messages, so both must change together.
    EXPECT_EQ(rangeText(k::kPpq), "1 to 32767");
    EXPECT_EQ(rangeText(k::kBpm), "3.58 to 1000");
    EXPECT_EQ(rangeText(k::kSonglengthDatabase), "");
    EXPECT_EQ(typeName(k::kBpm), "decimal");
    EXPECT_EQ(typeName(k::kPpq), "integer");
    EXPECT_EQ(typeName(k::kMuteVoice1), "switch");
    EXPECT_EQ(typeName(k::kLastSaveDir), "text");
}

// Forwards reads and writes to a memory store and adds only a location, which copyCheckedSettings
// puts in front of its messages. Inside these methods k is the parameter and hides the namespace
// alias.
class NamedStore final : public SettingsStore {
public:
    int readInteger(std::string_view s, std::string_view k, int d) const override {
        return values.readInteger(s, k, d);
    }
    std::string readText(std::string_view s, std::string_view k, std::string_view d) const override {
        return values.readText(s, k, d);
    }
    void writeInteger(std::string_view s, std::string_view k, int v) override { values.writeInteger(s, k, v); }
    void writeText(std::string_view s, std::string_view k, std::string_view v) override { values.writeText(s, k, v); }
    std::string location() const override { return "Resonotew.ini"; }
    MemorySettingsStore values;
};

TEST(SettingValues, ABadStoredValueIsReplacedByTheDefaultAndNamedWithItsFile) {
    NamedStore file;
    file.writeText(k::kOptions, "Seconds", "abc");
    file.writeText(k::kOptions, "PPQ", "0");
    file.writeText(k::kOptions, "BPM", "140.5");
    file.writeText(k::kOptions, "Noise_Mode", "");
    MemorySettingsStore checked;
    // Three of the four stored values are bad, and BPM passes without a message. The messages are
    // checked by index, so their order counts as well.
    const auto messages = copyCheckedSettings(file, checked, k::optionKeys());
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Resonotew.ini: Seconds=abc is not a number; using 180");
    EXPECT_EQ(messages[1], "Resonotew.ini: PPQ=0 is outside 1 to 32767; using 384");
    EXPECT_EQ(messages[2], "Resonotew.ini: Noise_Mode= is not a number; using 1");
    EXPECT_EQ(readInteger(checked, k::kSeconds), 180);
    EXPECT_EQ(readText(checked, k::kPpq), "384");
    // The valid value arrives with its text unchanged.
    EXPECT_EQ(readText(checked, k::kBpm), "140.5");
    EXPECT_EQ(readInteger(checked, k::kNoiseMode), 1);

    // A store without a location gives the message alone.
    MemorySettingsStore plain;
    // An empty stored text counts as a bad value, not as a missing one. PPQ and the other options
    // are absent from this store and give no message, so exactly one is expected.
    plain.writeText(k::kOptions, "Seconds", "");
    MemorySettingsStore copy;
    EXPECT_EQ(copyCheckedSettings(plain, copy, k::optionKeys()),
              std::vector<std::string>{"Seconds= is not a number; using 180"});
}

}  // namespace
