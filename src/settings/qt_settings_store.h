// QtSettingsStore: the per-user settings store over QSettings.
//
// INI format, company "MELODEX", application "Resonotew": on Linux the file
// ~/.config/MELODEX/Resonotew.ini (or under $XDG_CONFIG_HOME), with the
// groups [Options] and [Settings]. The command line and the desktop program
// use the same file, so both start from the same options. A missing or
// unreadable file simply yields the defaults.
#pragma once

#include <QString>
#include <memory>

#include "core/settings_store.h"

class QSettings;

namespace resonote {

class QtSettingsStore final : public SettingsStore {
public:
    static constexpr const char* kCompany = "MELODEX";
    static constexpr const char* kApplication = "Resonotew";

    // The user's store.
    QtSettingsStore();
    // A store in the given INI file (tests, portable setups).
    explicit QtSettingsStore(const QString& iniPath);
    ~QtSettingsStore() override;

    int readInteger(std::string_view section, std::string_view key, int defaultValue) const override;
    std::string readText(std::string_view section, std::string_view key, std::string_view defaultValue) const override;
    void writeInteger(std::string_view section, std::string_view key, int value) override;
    void writeText(std::string_view section, std::string_view key, std::string_view value) override;
    // The INI file's path.
    std::string location() const override;

    // Writes pending changes to the file (also done on destruction).
    void sync();
    QString fileName() const;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace resonote
