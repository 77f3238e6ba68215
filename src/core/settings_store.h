// SettingsStore: the per-user store of options, and the keys it holds.
//
// The store is addressed by section, key and kind (integer or text); every
// read names the default returned when the value is absent. The library only
// knows this interface: src/settings implements it over QSettings for the
// desktop program, IniSettingsStore (ini_settings_store.h) reads the same
// file without Qt for the command line, MemorySettingsStore keeps values in
// memory (tests, --no-settings).
//
// Every key of the sections "Options" and "Settings", with its kind,
// default, type, allowed range and meaning, is listed once below (values are
// checked against it in setting_values.h); conversionSettingsFrom() turns the
// "Options" section into the record of one conversion.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/conversion_settings.h"

namespace resonote {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual int readInteger(std::string_view section, std::string_view key, int defaultValue) const = 0;
    virtual std::string readText(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const = 0;
    virtual void writeInteger(std::string_view section, std::string_view key, int value) = 0;
    virtual void writeText(std::string_view section, std::string_view key, std::string_view value) = 0;
    // Where the values live, for messages (a file name); empty when nowhere.
    virtual std::string location() const { return {}; }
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

// What a key's value means, whatever its kind of storage: a switch (0 or 1),
// a whole number, a decimal number, or free text (a path). Every key that
// holds a number has its allowed range in the table; setting_values.h checks
// values against it.
enum class SettingType { Switch, Integer, Decimal, Text };

struct SettingKey {
    std::string_view section;
    std::string_view name;
    SettingKind kind;
    int integerDefault;            // for SettingKind::Integer
    std::string_view textDefault;  // for SettingKind::Text
    SettingType type = SettingType::Text;
    double minimum = 0;  // allowed range of a number, both ends included
    double maximum = 0;
    std::string_view meaning;  // one line for the list of options
};

namespace settings_keys {

inline constexpr std::string_view kOptions = "Options";
inline constexpr std::string_view kSettings = "Settings";

// A switch stored as an integer, 1 = on.
constexpr SettingKey switchKey(std::string_view section, std::string_view name, int value, std::string_view meaning) {
    return {section, name, SettingKind::Integer, value, {}, SettingType::Switch, 0, 1, meaning};
}
// A whole number stored as an integer.
constexpr SettingKey integerKey(std::string_view section, std::string_view name, int value, double minimum,
                                double maximum, std::string_view meaning) {
    return {section, name, SettingKind::Integer, value, {}, SettingType::Integer, minimum, maximum, meaning};
}
// A whole number stored as text.
constexpr SettingKey integerTextKey(std::string_view section, std::string_view name, std::string_view value,
                                    double minimum, double maximum, std::string_view meaning) {
    return {section, name, SettingKind::Text, 0, value, SettingType::Integer, minimum, maximum, meaning};
}
// A decimal number stored as text.
constexpr SettingKey decimalTextKey(std::string_view section, std::string_view name, std::string_view value,
                                    double minimum, double maximum, std::string_view meaning) {
    return {section, name, SettingKind::Text, 0, value, SettingType::Decimal, minimum, maximum, meaning};
}
// Free text.
constexpr SettingKey textKey(std::string_view section, std::string_view name, std::string_view value,
                             std::string_view meaning) {
    return {section, name, SettingKind::Text, 0, value, SettingType::Text, 0, 0, meaning};
}

// The ranges: what a Standard MIDI File can carry, and what the dialogs offer.
//   PPQ: the division field has 15 bits (its top bit means SMPTE time).
//   BPM: 60000000 / BPM microseconds per quarter must fit the 24-bit tempo
//     value (above 3.58) and stay well above one microsecond; up to 1000 a
//     song of a day at 32767 ppq and 100 times speed still needs only
//     thousands of the longest delta times, not billions.
//   Speed_Scale: scales every event time; 0.01 to 100 keeps the same bound.
//   Pitchbend_Sensitivity: one data byte (controller 6).
//   Seconds: at 50 calls a second a day of frames still fits in memory; the
//     converter checks the frame count of faster tunes itself.
//   P2N_Threshold: the dialog takes at most three digits.
//   Noise_Mode: the dialog's levels 0 to 3; modes: None, All, Custom (and
//     for pitch to note Held pitch).
//   P2N_Hold: up to five seconds of frames at 50 calls a second.

// Section "Options".
inline constexpr SettingKey kSeconds =
    integerKey(kOptions, "Seconds", 180, 0, 86400, "running time in seconds when no song length is known");
inline constexpr SettingKey kUseSonglengthDatabase =
    switchKey(kOptions, "Use_Songlength_Database", 0, "take running times from the song-length database");
inline constexpr SettingKey kAutoSave = switchKey(kOptions, "AutoSave", 0, "desktop: save without asking for a name");
inline constexpr SettingKey kForceNtsc = switchKey(kOptions, "Force_NTSC", 0, "run every tune at the NTSC speed");
inline constexpr SettingKey kCheckEnvelope =
    switchKey(kOptions, "Check_Envelope", 1, "follow the envelope generators to end notes");
inline constexpr SettingKey kMuteVoice1 = switchKey(kOptions, "Mute_Voice1", 0, "leave SID voice 1 out");
inline constexpr SettingKey kMuteVoice2 = switchKey(kOptions, "Mute_Voice2", 0, "leave SID voice 2 out");
inline constexpr SettingKey kMuteVoice3 = switchKey(kOptions, "Mute_Voice3", 0, "leave SID voice 3 out");
inline constexpr SettingKey kMuteDigis = switchKey(kOptions, "Mute_Digis", 0, "leave digis out (stored only)");
inline constexpr SettingKey kBpm =
    decimalTextKey(kOptions, "BPM", "125.0", 3.58, 1000, "tempo of the MIDI file when Detect_BPM is 0");
inline constexpr SettingKey kPpq = integerTextKey(kOptions, "PPQ", "384", 1, 32767, "MIDI ticks per quarter note");
inline constexpr SettingKey kSpeedScale =
    decimalTextKey(kOptions, "Speed_Scale", "1.0", 0.01, 100, "factor on every MIDI event time");
inline constexpr SettingKey kPitchbendSensitivity =
    integerTextKey(kOptions, "Pitchbend_Sensitivity", "96", 0, 127, "pitch-wheel range in semitones");
inline constexpr SettingKey kP2nMode =
    integerKey(kOptions, "P2N_Mode", 0, 0, 3,
               "pitch changes as new notes: 0 none, 1 all, 2 at most P2N_Arg, 3 where the pitch holds (P2N_Hold)");
inline constexpr SettingKey kP2nArg =
    integerTextKey(kOptions, "P2N_Arg", "4", 0, 65535, "pitch to note: most new notes per note (P2N_Mode 2)");
inline constexpr SettingKey kP2nHold =
    integerKey(kOptions, "P2N_Hold", 2, 1, 255, "held pitch (P2N_Mode 3): frames a moved pitch must keep its note");
inline constexpr SettingKey kP2wMode =
    integerKey(kOptions, "P2W_Mode", 1, 0, 2, "pitch changes as wheel events: 0 none, 1 all, 2 at most P2W_Arg");
inline constexpr SettingKey kP2wArg =
    integerTextKey(kOptions, "P2W_Arg", "4", 0, 65535, "pitch to wheel: most wheel events per note (P2W_Mode 2)");
inline constexpr SettingKey kP2nThreshold =
    integerTextKey(kOptions, "P2N_Threshold", "1", 0, 999, "smallest pitch change in semitones that makes a new note");
inline constexpr SettingKey kNoiseMode =
    integerKey(kOptions, "Noise_Mode", 1, 0, 3, "how noise becomes notes: level 0 to 3");
inline constexpr SettingKey kSyncPitch =
    integerKey(kOptions, "Sync_Pitch", 0, 0, 1, "pitch of a hard-synced voice: 0 its sync source's, 1 its own");
inline constexpr SettingKey kRandomSeed = integerKey(kOptions, "Random_Seed", 0, 0, 2147483647,
                                                     "start of the pseudo-random raster and timer reads of every song");
inline constexpr SettingKey kDetectBpm = switchKey(kOptions, "Detect_BPM", 1, "find the tempo from the music");
inline constexpr SettingKey kExtraEvents =
    switchKey(kOptions, "Extra_Events", 0, "add controllers for pulse width and envelope level");
inline constexpr SettingKey kSmpteTime = switchKey(kOptions, "SMPTE_Time", 0, "text dump: times as m:s.frame");
inline constexpr SettingKey kTextEnglishNotes =
    switchKey(kOptions, "Text_English_Notes", 0, "text dump: English note names (B, Bb)");
inline constexpr SettingKey kTextAlwaysNotes =
    switchKey(kOptions, "Text_Always_Notes", 0, "text dump: name every held note that moves");
inline constexpr SettingKey kTextInhibitFreqDisplay =
    switchKey(kOptions, "Text_Inhibit_Freq_Display", 0, "text dump: no frequency column");
inline constexpr SettingKey kGeneralMidi =
    switchKey(kOptions, "General_MIDI", 0, "General MIDI file: a track per channel, instruments, drums");
inline constexpr SettingKey kQuantize =
    integerKey(kOptions, "Quantize", 0, 0, 96, "General MIDI: note grid steps per quarter note, 0 off");

// Section "Settings".
inline constexpr SettingKey kSonglengthDatabase =
    textKey(kSettings, "Songlength_Database", "None", "path of the song-length database, or None");
inline constexpr SettingKey kLastSaveDir = textKey(kSettings, "Last_Save_Dir", "-", "desktop: last folder saved to");
inline constexpr SettingKey kLastOpenDir =
    textKey(kSettings, "Last_Open_Dir", "", "desktop: last folder a tune was opened from");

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

}  // namespace resonote
