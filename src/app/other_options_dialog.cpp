#include "app/other_options_dialog.h"

#include "app/resources.h"
#include "core/settings_store.h"

namespace app {

COtherOptionsDialog::COtherOptionsDialog(const SettingsStore& store)
    : forceNtsc_(readInteger(store, settings_keys::kForceNtsc) == 1)
{
}

void COtherOptionsDialog::onInitDialog(DialogWindow& w)
{
    w.setChecked(kIdcForceNtsc, forceNtsc_);
    w.setChecked(kIdcPlaySidMemory, false);
    w.setEnabled(kIdcPlaySidMemory, false);
}

bool COtherOptionsDialog::onOk(DialogWindow& w)
{
    forceNtsc_ = w.isChecked(kIdcForceNtsc);
    return true;
}

void COtherOptionsDialog::save(SettingsStore& store) const
{
    store.writeInteger(settings_keys::kOptions, settings_keys::kForceNtsc.name, forceNtsc_ ? 1 : 0);
}

}  // namespace app
