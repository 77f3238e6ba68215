#include "app/text_options_dialog.h"

#include "app/resources.h"
#include "core/settings_store.h"

namespace app {

namespace keys = settings_keys;

CTextOptionsDialog::CTextOptionsDialog(const SettingsStore& store)
    : smpteTime_(readInteger(store, keys::kSmpteTime) == 1),
      englishNotes_(readInteger(store, keys::kTextEnglishNotes) == 1),
      alwaysNotes_(readInteger(store, keys::kTextAlwaysNotes) == 1),
      inhibitFrequency_(readInteger(store, keys::kTextInhibitFreqDisplay) == 1)
{
}

void CTextOptionsDialog::onInitDialog(DialogWindow& w)
{
    w.setChecked(kIdcSmpteTime, smpteTime_);
    w.setChecked(kIdcEnglishNotes, englishNotes_);
    w.setChecked(kIdcAlwaysNotes, alwaysNotes_);
    w.setChecked(kIdcInhibitFrequency, inhibitFrequency_);
}

bool CTextOptionsDialog::onOk(DialogWindow& w)
{
    smpteTime_ = w.isChecked(kIdcSmpteTime);
    englishNotes_ = w.isChecked(kIdcEnglishNotes);
    alwaysNotes_ = w.isChecked(kIdcAlwaysNotes);
    inhibitFrequency_ = w.isChecked(kIdcInhibitFrequency);
    return true;
}

void CTextOptionsDialog::save(SettingsStore& store) const
{
    store.writeInteger(keys::kOptions, keys::kSmpteTime.name, smpteTime_ ? 1 : 0);
    store.writeInteger(keys::kOptions, keys::kTextAlwaysNotes.name, alwaysNotes_ ? 1 : 0);
    store.writeInteger(keys::kOptions, keys::kTextInhibitFreqDisplay.name, inhibitFrequency_ ? 1 : 0);
    store.writeInteger(keys::kOptions, keys::kTextEnglishNotes.name, englishNotes_ ? 1 : 0);
}

}  // namespace app
