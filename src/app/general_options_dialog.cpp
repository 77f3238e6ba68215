#include "app/general_options_dialog.h"

#include <climits>

#include "app/desktop.h"
#include "app/resources.h"
#include "app/stored_option.h"
#include "core/settings_store.h"
#include "tune/path_text.h"

namespace resonote::app {

int leadingNumber(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

std::optional<std::string> chooseDatabaseFile(Desktop& desktop) {
    OpenFileRequest request;
    request.title = text::kSelectDatabase;
    request.defaultExtension = ".txt";
    request.filter = text::kDatabaseFilter;
    // Where the database in use lies, for a newer one beside it.
    const std::string current = readText(desktop.settings(), settings_keys::kSonglengthDatabase);
    if (current != text::kNone) request.initialDirectory = directoryPart(current);
    return desktop.openFileDialog(request);
}

CGeneralOptionsDialog::CGeneralOptionsDialog(const SettingsStore& store, Desktop& desktop)
    : desktop_(desktop),
      autoSave_(isOn(store, settings_keys::kAutoSave)),
      seconds_(readInteger(store, settings_keys::kSeconds)),
      databasePath_(readText(store, settings_keys::kSonglengthDatabase)) {}

void CGeneralOptionsDialog::onInitDialog(DialogWindow& w) {
    w.setChecked(kIdcAutoSave, autoSave_);
    w.setText(kIdcRunSeconds, std::to_string(seconds_));
    w.setText(kIdcDatabasePath, databasePath_);
}

void CGeneralOptionsDialog::onCommand(DialogWindow& w, int id) {
    if (id != kIdcBrowseDatabase) return;
    if (const std::optional<std::string> path = chooseDatabaseFile(desktop_)) w.setText(kIdcDatabasePath, *path);
}

bool CGeneralOptionsDialog::onOk(DialogWindow& w) {
    autoSave_ = w.isChecked(kIdcAutoSave);
    seconds_ = leadingNumber(w.text(kIdcRunSeconds));
    databasePath_ = w.text(kIdcDatabasePath);
    return true;
}

}  // namespace resonote::app
