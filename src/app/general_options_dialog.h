// CGeneralOptionsDialog: the general options (dialog 140): AutoSave, the
// running time without a song length, and the song-length database file.
// The view stores the values after "OK" and reloads the database.
#pragma once

#include <optional>
#include <string>

#include "app/controls.h"

namespace resonote {
class SettingsStore;
}

namespace resonote::app {

class Desktop;

class CGeneralOptionsDialog : public DialogLogic {
public:
    CGeneralOptionsDialog(const SettingsStore& store, Desktop& desktop);

    void onInitDialog(DialogWindow& window) override;
    void onCommand(DialogWindow& window, int id) override;
    bool onOk(DialogWindow& window) override;

    bool autoSave() const { return autoSave_; }
    int seconds() const { return seconds_; }
    const std::string& databasePath() const { return databasePath_; }

private:
    Desktop& desktop_;
    bool autoSave_ = false;
    int seconds_ = 0;
    std::string databasePath_;
};

// Asks for the song-length database file (the Browse button here and the
// main form's check box when no database is loaded yet).
std::optional<std::string> chooseDatabaseFile(Desktop& desktop);

// The number the seconds edit stands for: its leading digits ("90s" is 90),
// 0 when there are none.
int leadingNumber(const std::string& text);

}  // namespace resonote::app
