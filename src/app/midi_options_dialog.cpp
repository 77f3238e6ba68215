#include "app/midi_options_dialog.h"

#include <span>
#include <string>

#include "app/resources.h"
#include "app/stored_option.h"
#include "core/settings_store.h"

namespace resonote::app {
namespace {

namespace keys = settings_keys;

constexpr int kNoiseMinimum = 0;
constexpr int kNoiseMaximum = 3;

// In the order of the modes: none, all, custom, held pitch.
constexpr std::array<int, 4> kPitchToNoteRadios{kIdcP2nNone, kIdcP2nAll, kIdcP2nCustom, kIdcP2nHeld};
constexpr std::array<int, 3> kPitchToWheelRadios{kIdcP2wNone, kIdcP2wAll, kIdcP2wCustom};

// A stored grid as its drop-down item (kQuantizeItems), and back.
std::string quantizeText(int steps) {
    for (const QuantizeItem& item : kQuantizeItems)
        if (item.steps == steps) return item.text;
    return {};  // another stored grid: no item, and OK keeps it
}

int quantizeSteps(const std::string& text, int loaded) {
    for (const QuantizeItem& item : kQuantizeItems)
        if (text == item.text) return item.steps;
    return loaded;
}

void showMode(DialogWindow& window, std::span<const int> radios, int mode) {
    for (std::size_t i = 0; i < radios.size(); ++i) window.setChecked(radios[i], static_cast<int>(i) == mode);
}

// The mode of the ticked radio button; the loaded value when none is
// ticked (a stored mode without a button stays as it was).
int readMode(const DialogWindow& window, std::span<const int> radios, int loaded) {
    for (std::size_t i = 0; i < radios.size(); ++i)
        if (window.isChecked(radios[i])) return static_cast<int>(i);
    return loaded;
}

}  // namespace

std::string withoutFraction(const std::string& text) {
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

CMidiOptionsDialog::CMidiOptionsDialog(const SettingsStore& store) {
    checkEnvelope_ = isOn(store, keys::kCheckEnvelope);
    muteVoice_ = {isOn(store, keys::kMuteVoice1), isOn(store, keys::kMuteVoice2), isOn(store, keys::kMuteVoice3)};
    muteDigis_ = isOn(store, keys::kMuteDigis);
    tempo_ = readText(store, keys::kBpm);
    timebase_ = withoutFraction(readText(store, keys::kPpq));
    speedScale_ = readText(store, keys::kSpeedScale);
    pitchbendSensitivity_ = readText(store, keys::kPitchbendSensitivity);
    pitchToNoteMode_ = readInteger(store, keys::kP2nMode);
    pitchToNoteArg_ = readText(store, keys::kP2nArg);
    pitchToWheelMode_ = readInteger(store, keys::kP2wMode);
    pitchToWheelArg_ = readText(store, keys::kP2wArg);
    pitchToNoteThreshold_ = readText(store, keys::kP2nThreshold);
    noiseMode_ = readInteger(store, keys::kNoiseMode);
    detectTempo_ = isOn(store, keys::kDetectBpm);
    extraEvents_ = isOn(store, keys::kExtraEvents);
    ownSyncPitch_ = isOn(store, keys::kSyncPitch);
    generalMidi_ = isOn(store, keys::kGeneralMidi);
    quantize_ = readInteger(store, keys::kQuantize);
}

void CMidiOptionsDialog::onInitDialog(DialogWindow& w) {
    w.setChecked(kIdcCheckEnvelope, checkEnvelope_);
    w.setChecked(kIdcMuteVoice1, muteVoice_[0]);
    w.setChecked(kIdcMuteVoice2, muteVoice_[1]);
    w.setChecked(kIdcMuteVoice3, muteVoice_[2]);
    w.setChecked(kIdcMuteDigis, muteDigis_);
    w.setText(kIdcTempo, tempo_);
    w.setText(kIdcTimebase, timebase_);
    w.setText(kIdcSpeedScale, speedScale_);
    w.setText(kIdcPitchbendSensitivity, pitchbendSensitivity_);
    showMode(w, kPitchToNoteRadios, pitchToNoteMode_);
    w.setText(kIdcP2nArg, pitchToNoteArg_);
    showMode(w, kPitchToWheelRadios, pitchToWheelMode_);
    w.setText(kIdcP2wArg, pitchToWheelArg_);
    w.setText(kIdcP2nThreshold, pitchToNoteThreshold_);
    w.setText(kIdcNoiseLevel, std::to_string(noiseMode_));
    w.setChecked(kIdcDetectTempo, detectTempo_);
    w.setChecked(kIdcExtraEvents, extraEvents_);
    w.setChecked(kIdcOwnSyncPitch, ownSyncPitch_);
    w.setChecked(kIdcGeneralMidi, generalMidi_);
    w.setText(kIdcQuantize, quantizeText(quantize_));
    updateEnabling(w);
}

void CMidiOptionsDialog::updateEnabling(DialogWindow& w) const {
    w.setEnabled(kIdcP2nArg, w.isChecked(kIdcP2nCustom));
    w.setEnabled(kIdcP2wArg, w.isChecked(kIdcP2wCustom));
    w.setEnabled(kIdcTempo, !w.isChecked(kIdcDetectTempo));
    w.setEnabled(kIdcQuantize, w.isChecked(kIdcGeneralMidi));
}

void CMidiOptionsDialog::onCommand(DialogWindow& w, int id) {
    switch (id) {
    case kIdcP2nNone:
    case kIdcP2nAll:
    case kIdcP2nCustom:
    case kIdcP2nHeld:
    case kIdcP2wNone:
    case kIdcP2wAll:
    case kIdcP2wCustom:
    case kIdcDetectTempo:
    case kIdcGeneralMidi: updateEnabling(w); break;
    default: break;
    }
}

bool CMidiOptionsDialog::onDeltaPosition(DialogWindow& w, int id, int delta) {
    if (id != kIdcNoiseUpDown) return true;
    const int level = noiseMode_ + delta;
    if (level < kNoiseMinimum || level > kNoiseMaximum) return false;
    noiseMode_ = level;
    w.setText(kIdcNoiseLevel, std::to_string(noiseMode_));
    return true;
}

bool CMidiOptionsDialog::onOk(DialogWindow& w) {
    checkEnvelope_ = w.isChecked(kIdcCheckEnvelope);
    muteVoice_ = {w.isChecked(kIdcMuteVoice1), w.isChecked(kIdcMuteVoice2), w.isChecked(kIdcMuteVoice3)};
    muteDigis_ = w.isChecked(kIdcMuteDigis);
    tempo_ = w.text(kIdcTempo);
    timebase_ = w.text(kIdcTimebase);
    speedScale_ = w.text(kIdcSpeedScale);
    pitchbendSensitivity_ = w.text(kIdcPitchbendSensitivity);
    pitchToNoteMode_ = readMode(w, kPitchToNoteRadios, pitchToNoteMode_);
    pitchToNoteArg_ = w.text(kIdcP2nArg);
    pitchToWheelMode_ = readMode(w, kPitchToWheelRadios, pitchToWheelMode_);
    pitchToWheelArg_ = w.text(kIdcP2wArg);
    pitchToNoteThreshold_ = w.text(kIdcP2nThreshold);
    detectTempo_ = w.isChecked(kIdcDetectTempo);
    extraEvents_ = w.isChecked(kIdcExtraEvents);
    ownSyncPitch_ = w.isChecked(kIdcOwnSyncPitch);
    generalMidi_ = w.isChecked(kIdcGeneralMidi);
    // The grid belongs to the General MIDI file: a plain file is never
    // quantized, and a stored grid without it would refuse every conversion.
    quantize_ = generalMidi_ ? quantizeSteps(w.text(kIdcQuantize), quantize_) : 0;
    return true;
}

void CMidiOptionsDialog::save(SettingsStore& store) const {
    writeSwitch(store, keys::kCheckEnvelope, checkEnvelope_);
    writeSwitch(store, keys::kMuteVoice1, muteVoice_[0]);
    writeSwitch(store, keys::kMuteVoice2, muteVoice_[1]);
    writeSwitch(store, keys::kMuteVoice3, muteVoice_[2]);
    writeSwitch(store, keys::kMuteDigis, muteDigis_);
    writeText(store, keys::kBpm, tempo_);
    writeText(store, keys::kPpq, timebase_);
    writeText(store, keys::kSpeedScale, speedScale_);
    writeText(store, keys::kPitchbendSensitivity, pitchbendSensitivity_);
    writeInteger(store, keys::kP2nMode, pitchToNoteMode_);
    writeText(store, keys::kP2nArg, pitchToNoteArg_);
    writeInteger(store, keys::kP2wMode, pitchToWheelMode_);
    writeText(store, keys::kP2wArg, pitchToWheelArg_);
    writeText(store, keys::kP2nThreshold, pitchToNoteThreshold_);
    writeInteger(store, keys::kNoiseMode, noiseMode_);
    writeSwitch(store, keys::kDetectBpm, detectTempo_);
    writeSwitch(store, keys::kExtraEvents, extraEvents_);
    writeSwitch(store, keys::kSyncPitch, ownSyncPitch_);
    writeSwitch(store, keys::kGeneralMidi, generalMidi_);
    writeInteger(store, keys::kQuantize, quantize_);
}

}  // namespace resonote::app
