#include "app/other_options_dialog.h"

#include "app/resources.h"
#include "app/stored_option.h"
#include "core/settings_store.h"

namespace resonote::app {

COtherOptionsDialog::COtherOptionsDialog(const SettingsStore& store)
    : forceNtsc_(isOn(store, settings_keys::kForceNtsc)) {}

void COtherOptionsDialog::onInitDialog(DialogWindow& w) {
    w.setChecked(kIdcForceNtsc, forceNtsc_);
    w.setChecked(kIdcPlaySidMemory, false);
    w.setEnabled(kIdcPlaySidMemory, false);
}

bool COtherOptionsDialog::onOk(DialogWindow& w) {
    forceNtsc_ = w.isChecked(kIdcForceNtsc);
    return true;
}

void COtherOptionsDialog::save(SettingsStore& store) const {
    writeSwitch(store, settings_keys::kForceNtsc, forceNtsc_);
}

}  // namespace resonote::app
