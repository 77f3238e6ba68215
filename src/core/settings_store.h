// SettingsStore: the per-user store of options, and the keys it holds.
//
// The store is addressed by section, key and kind (integer or text); every
// read names the default returned when the value is absent. The library only
// knows this interface: src/settings implements it over QSettings for the
// command line and the desktop program, MemorySettingsStore keeps values in
// memory (tests, --no-settings).
//
// Every key of the sections "Options" and "Settings", with its kind and
// default, is listed once below; conversionSettingsFrom() turns the
// "Options" section into the record of one conversion.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/conversion_settings.h"

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual int readInteger(std::string_view section, std::string_view key, int defaultValue) const = 0;
    virtual std::string readText(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const = 0;
    virtual void writeInteger(std::string_view section, std::string_view key, int value) = 0;
    virtual void writeText(std::string_view section, std::string_view key, std::string_view value) = 0;
};

// Values in memory; an empty store answers every read with its default.
class MemorySettingsStore final : public SettingsStore {
public:
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const override;
    std::string readText(std::string_view section, std::string_view key, std::string_view defaultValue) const override;
    void writeInteger(std::string_view section, std::string_view key, int value) override;
    void writeText(std::string_view section, std::string_view key, std::string_view value) override;

private:
    // An integer written is read back as text in its decimal form and vice
    // versa, as the platform stores do.
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> values_;
};

enum class SettingKind { Integer, Text };

struct SettingKey {
    std::string_view section;
    std::string_view name;
    SettingKind kind;
    int integerDefault;            // for SettingKind::Integer
    std::string_view textDefault;  // for SettingKind::Text
};

namespace settings_keys {

inline constexpr std::string_view kOptions = "Options";
inline constexpr std::string_view kSettings = "Settings";

constexpr SettingKey integerKey(std::string_view section, std::string_view name, int value) {
    return {section, name, SettingKind::Integer, value, {}};
}
constexpr SettingKey textKey(std::string_view section, std::string_view name, std::string_view value) {
    return {section, name, SettingKind::Text, 0, value};
}

// Section "Options".
inline constexpr SettingKey kSeconds = integerKey(kOptions, "Seconds", 180);
inline constexpr SettingKey kUseSonglengthDatabase = integerKey(kOptions, "Use_Songlength_Database", 0);
inline constexpr SettingKey kAutoSave = integerKey(kOptions, "AutoSave", 0);
inline constexpr SettingKey kForceNtsc = integerKey(kOptions, "Force_NTSC", 0);
inline constexpr SettingKey kCheckEnvelope = integerKey(kOptions, "Check_Envelope", 1);
inline constexpr SettingKey kMuteVoice1 = integerKey(kOptions, "Mute_Voice1", 0);
inline constexpr SettingKey kMuteVoice2 = integerKey(kOptions, "Mute_Voice2", 0);
inline constexpr SettingKey kMuteVoice3 = integerKey(kOptions, "Mute_Voice3", 0);
inline constexpr SettingKey kMuteDigis = integerKey(kOptions, "Mute_Digis", 0);
inline constexpr SettingKey kBpm = textKey(kOptions, "BPM", "125.0");
inline constexpr SettingKey kPpq = textKey(kOptions, "PPQ", "384");
inline constexpr SettingKey kSpeedScale = textKey(kOptions, "Speed_Scale", "1.0");
inline constexpr SettingKey kPitchbendSensitivity = textKey(kOptions, "Pitchbend_Sensitivity", "96");
inline constexpr SettingKey kP2nMode = integerKey(kOptions, "P2N_Mode", 0);
inline constexpr SettingKey kP2nArg = textKey(kOptions, "P2N_Arg", "4");
inline constexpr SettingKey kP2wMode = integerKey(kOptions, "P2W_Mode", 1);
inline constexpr SettingKey kP2wArg = textKey(kOptions, "P2W_Arg", "4");
inline constexpr SettingKey kP2nThreshold = textKey(kOptions, "P2N_Threshold", "1");
inline constexpr SettingKey kNoiseMode = integerKey(kOptions, "Noise_Mode", 1);
inline constexpr SettingKey kDetectBpm = integerKey(kOptions, "Detect_BPM", 1);
inline constexpr SettingKey kExtraEvents = integerKey(kOptions, "Extra_Events", 0);
inline constexpr SettingKey kSmpteTime = integerKey(kOptions, "SMPTE_Time", 0);
inline constexpr SettingKey kTextEnglishNotes = integerKey(kOptions, "Text_English_Notes", 0);
inline constexpr SettingKey kTextAlwaysNotes = integerKey(kOptions, "Text_Always_Notes", 0);
inline constexpr SettingKey kTextInhibitFreqDisplay = integerKey(kOptions, "Text_Inhibit_Freq_Display", 0);

// Section "Settings".
inline constexpr SettingKey kSonglengthDatabase = textKey(kSettings, "Songlength_Database", "None");
inline constexpr SettingKey kLastSaveDir = textKey(kSettings, "Last_Save_Dir", "-");

// Every key of "Options" and of "Settings", in the order above.
std::span<const SettingKey> optionKeys();
std::span<const SettingKey> settingKeys();

// The key of that name in "Options", or nullptr.
const SettingKey* findOptionKey(std::string_view name);

}  // namespace settings_keys

// Reads a key with its own default.
int readInteger(const SettingsStore& store, const SettingKey& key);
std::string readText(const SettingsStore& store, const SettingKey& key);

// How the stored texts become numbers: leading blanks are skipped and the
// longest decimal number at the start is taken; a text that does not start
// with a number gives 0 (as the C library's atoi and atof do, but without
// the locale, so "125.0" means 125 everywhere).
int parseStoredInteger(std::string_view text);
float parseStoredFloat(std::string_view text);

// The record of one conversion from the section "Options". Flags count as on
// only for a stored 1; the pitch-to-note and pitch-to-wheel modes fold with
// their arguments into 0 (none), -1 (all) or the custom count.
ConversionSettings conversionSettingsFrom(const SettingsStore& store, int outputKind, int seconds);
