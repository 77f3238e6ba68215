// CTextOptionsDialog: the text dump options (dialog 141), four switches.
#pragma once

#include "app/controls.h"

namespace resonote {
class SettingsStore;
}

namespace resonote::app {

class CTextOptionsDialog : public DialogLogic {
public:
    // Reads the four switches once and keeps no reference to the store, so save() needs one passed
    // in.
    explicit CTextOptionsDialog(const SettingsStore& store);

    void onInitDialog(DialogWindow& window) override;
    bool onOk(DialogWindow& window) override;
    // Writes all four switches, changed or not; before onOk() has run they are still the
    // constructor's readings.
    void save(SettingsStore& store) const;

private:
    bool smpteTime_ = false;
    bool englishNotes_ = false;
    bool alwaysNotes_ = false;
    bool inhibitFrequency_ = false;
};

}  // namespace resonote::app
