/*
 * Carries four on/off options from the settings store to the dialog's check boxes and back: the
 * constructor reads them, onInitDialog() shows them, onOk() takes over the boxes, and save()
 * writes the result out.
 */
#include "app/text_options_dialog.h"

#include "app/resources.h"
#include "app/stored_option.h"
#include "core/settings_store.h"

namespace resonote::app {

namespace keys = settings_keys;

CTextOptionsDialog::CTextOptionsDialog(const SettingsStore& store)
    : smpteTime_(isOn(store, keys::kSmpteTime)),
      englishNotes_(isOn(store, keys::kTextEnglishNotes)),
      alwaysNotes_(isOn(store, keys::kTextAlwaysNotes)),
      inhibitFrequency_(isOn(store, keys::kTextInhibitFreqDisplay)) {}

void CTextOptionsDialog::onInitDialog(DialogWindow& w) {
    w.setChecked(kIdcSmpteTime, smpteTime_);
    w.setChecked(kIdcEnglishNotes, englishNotes_);
    w.setChecked(kIdcAlwaysNotes, alwaysNotes_);
    w.setChecked(kIdcInhibitFrequency, inhibitFrequency_);
}

// Changes only the members; the store keeps its old values until save() is called with it. No
// combination of boxes is rejected, so the result is always true.
bool CTextOptionsDialog::onOk(DialogWindow& w) {
    smpteTime_ = w.isChecked(kIdcSmpteTime);
    englishNotes_ = w.isChecked(kIdcEnglishNotes);
    alwaysNotes_ = w.isChecked(kIdcAlwaysNotes);
    inhibitFrequency_ = w.isChecked(kIdcInhibitFrequency);
    return true;
}

void CTextOptionsDialog::save(SettingsStore& store) const {
    writeSwitch(store, keys::kSmpteTime, smpteTime_);
    writeSwitch(store, keys::kTextAlwaysNotes, alwaysNotes_);
    writeSwitch(store, keys::kTextInhibitFreqDisplay, inhibitFrequency_);
    writeSwitch(store, keys::kTextEnglishNotes, englishNotes_);
}

}  // namespace resonote::app
