// COtherOptionsDialog: the other options (dialog 132). Only "Force NTSC song
// speed" is stored; "PlaySID memory model" is shown disabled and unticked.
#pragma once

#include "app/controls.h"

namespace resonote {
class SettingsStore;
}

namespace resonote::app {

class COtherOptionsDialog : public DialogLogic {
public:
    explicit COtherOptionsDialog(const SettingsStore& store);

    void onInitDialog(DialogWindow& window) override;
    bool onOk(DialogWindow& window) override;
    void save(SettingsStore& store) const;

private:
    bool forceNtsc_ = false;
};

}  // namespace resonote::app
