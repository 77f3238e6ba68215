/*
 * Keeps options as text under section and key, lists the known keys, and turns stored values into
 * the settings of one conversion. A read through a SettingKey passes that key's default to the
 * store, and conversionSettingsFrom combines such reads with the two parsers, which give 0 for
 * text they cannot convert instead of failing. Ranges are not checked on this path;
 * copyCheckedSettings does that when it copies one store into another.
 */
#include "core/settings_store.h"

#include <array>
#include <charconv>
#include <string>

namespace resonote {

namespace {

// Section and key together form the map key, so equal names in different sections stay apart.
std::pair<std::string, std::string> slot(std::string_view section, std::string_view key) {
    return {std::string(section), std::string(key)};
}

// Drops a plus only when no second sign follows: "+5" becomes "5", but "+-5" keeps its plus, so
// that from_chars refuses it and the parsers give 0 rather than -5.
std::string_view skipBlanksAndPlus(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\n\r\v\f");
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    // from_chars takes a minus sign but not a plus sign.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

}  // namespace

// The default covers only an absent key; a stored text that is no number reads as 0.
int MemorySettingsStore::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const auto found = values_.find(slot(section, key));
    return found == values_.end() ? defaultValue : parseStoredInteger(found->second);
}

std::string MemorySettingsStore::readText(std::string_view section, std::string_view key,
                                          std::string_view defaultValue) const {
    const auto found = values_.find(slot(section, key));
    return found == values_.end() ? std::string(defaultValue) : found->second;
}

// Replaces an earlier value of the same slot, whichever of the two write methods stored it.
void MemorySettingsStore::writeInteger(std::string_view section, std::string_view key, int value) {
    values_[slot(section, key)] = std::to_string(value);
}

void MemorySettingsStore::writeText(std::string_view section, std::string_view key, std::string_view value) {
    values_[slot(section, key)] = std::string(value);
}

namespace settings_keys {

namespace {
// A key missing from this list is unknown to optionKeys and findOptionKey, even if
// conversionSettingsFrom reads it by its constant.
constexpr std::array kOptionKeys{
    kSeconds,
    kUseSonglengthDatabase,
    kAutoSave,
    kForceNtsc,
    kCheckEnvelope,
    kMuteVoice1,
    kMuteVoice2,
    kMuteVoice3,
    kMuteDigis,
    kBpm,
    kPpq,
    kSpeedScale,
    kPitchbendSensitivity,
    kP2nMode,
    kP2nArg,
    kP2nHold,
    kP2wMode,
    kP2wArg,
    kP2nThreshold,
    kNoiseMode,
    kSyncPitch,
    kRandomSeed,
    kDetectBpm,
    kExtraEvents,
    kSmpteTime,
    kTextEnglishNotes,
    kTextAlwaysNotes,
    kTextInhibitFreqDisplay,
    kGeneralMidi,
    kQuantize,
};
constexpr std::array kSettingKeys{kSonglengthDatabase, kLastSaveDir, kLastOpenDir};
}  // namespace

std::span<const SettingKey> optionKeys() { return kOptionKeys; }
std::span<const SettingKey> settingKeys() { return kSettingKeys; }

// The match is exact, including case. The pointer refers to the static array, so it stays valid
// for the whole run.
const SettingKey* findOptionKey(std::string_view name) {
    for (const auto& key : kOptionKeys)
        if (key.name == name) return &key;
    return nullptr;
}

}  // namespace settings_keys

// Meant for keys of integer kind: for a text key such as kPpq the default passed on would be 0,
// not "384".
int readInteger(const SettingsStore& store, const SettingKey& key) {
    return store.readInteger(key.section, key.name, key.integerDefault);
}

std::string readText(const SettingsStore& store, const SettingKey& key) {
    return store.readText(key.section, key.name, key.textDefault);
}

// Parsing stops at the first character that does not fit, so "384.0" gives 384. A number too large
// for int gives 0, not the nearest limit.
int parseStoredInteger(std::string_view text) {
    text = skipBlanksAndPlus(text);
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// The general format takes both plain and exponent forms: "1e2" gives 100.
float parseStoredFloat(std::string_view text) {
    text = skipBlanksAndPlus(text);
    float value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    return result.ec == std::errc() ? value : 0.0f;
}

namespace {

bool isOn(const SettingsStore& store, const SettingKey& key) { return readInteger(store, key) == 1; }

// A mode of 0 (none) or 1 (all) with a custom count in a text argument.
int foldedMode(const SettingsStore& store, const SettingKey& mode, const SettingKey& argument) {
    // Mode 2 with the argument "4" gives 4. Any mode other than 0 and 1 takes this path, and an
    // argument of 0 then means the same as none.
    switch (readInteger(store, mode)) {
    case 0: return 0;
    case 1: return -1;
    default: return parseStoredInteger(readText(store, argument));
    }
}

// Pitch to note "held pitch" is a mode of its own, not a count.
constexpr int kHeldPitchMode = 3;

}  // namespace

// Each key is read by its storage kind: those kept as text go through readText and a parser, so
// that their text defaults apply.
ConversionSettings conversionSettingsFrom(const SettingsStore& store, int outputKind, int seconds) {
    namespace k = settings_keys;
    ConversionSettings s;
    s.outputKind = outputKind;
    s.seconds = seconds;
    s.forceNtsc = isOn(store, k::kForceNtsc);
    s.checkEnvelope = isOn(store, k::kCheckEnvelope);
    s.detectTempo = isOn(store, k::kDetectBpm);
    s.tempo = parseStoredFloat(readText(store, k::kBpm));
    s.timebase = parseStoredInteger(readText(store, k::kPpq));
    s.speedScale = parseStoredFloat(readText(store, k::kSpeedScale));
    s.pitchBendSensitivity = parseStoredInteger(readText(store, k::kPitchbendSensitivity));
    // Held pitch must be singled out before foldedMode, which would take mode 3 for a custom count
    // and return P2N_Arg.
    if (readInteger(store, k::kP2nMode) == kHeldPitchMode) {
        s.pitchToNote = 0;
        s.pitchToNoteHold = readInteger(store, k::kP2nHold);
    } else {
        s.pitchToNote = foldedMode(store, k::kP2nMode, k::kP2nArg);
    }
    s.pitchToNoteThreshold = parseStoredInteger(readText(store, k::kP2nThreshold));
    // Index 0 holds voice 1, index 2 voice 3.
    s.muteVoice = {isOn(store, k::kMuteVoice1), isOn(store, k::kMuteVoice2), isOn(store, k::kMuteVoice3)};
    // "Mute_Digis" is part of the stored options but nothing converts digis.
    s.pitchToWheel = foldedMode(store, k::kP2wMode, k::kP2wArg);
    s.extraEvents = readInteger(store, k::kExtraEvents);
    s.noiseMode = readInteger(store, k::kNoiseMode);
    s.randomSeed = readInteger(store, k::kRandomSeed);
    s.syncPitch = readInteger(store, k::kSyncPitch);
    // The switch is inverted here: SMPTE_Time on stores 0, off stores 1.
    s.hundredths = isOn(store, k::kSmpteTime) ? 0 : 1;
    s.englishNotes = isOn(store, k::kTextEnglishNotes);
    s.noFrequencyColumn = isOn(store, k::kTextInhibitFreqDisplay);
    s.alwaysNotes = isOn(store, k::kTextAlwaysNotes);
    s.generalMidi = isOn(store, k::kGeneralMidi);
    s.quantize = readInteger(store, k::kQuantize);
    return s;
}

}  // namespace resonote
