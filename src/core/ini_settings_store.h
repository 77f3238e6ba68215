// IniSettingsStore: the per-user settings file read without Qt, for the
// command line.
//
// The desktop program keeps its options in an INI file through QSettings
// (src/settings); the command line reads the same file with this store, so
// that a conversion does not have to load Qt at all. It reads the file once,
// when constructed, and answers from what it read exactly as QSettings does
// for the values QSettings writes and for hand-edited files: [Section]
// headers, "key = value" lines (keys and sections case-sensitive, the last of
// a key wins), comments after ";" or "#" at the start of a line and after an
// unquoted ";", quoted parts with the C-style escapes, a backslash at the end
// of a line continuing it, "@@" for a leading "@" and "@Invalid()" for a
// missing value. A value with an unquoted comma is a list, which reads as
// the empty text (as QSettings gives it). A missing or unreadable file gives
// the defaults.
//
// Writes change only the values in memory: the command line never changes
// the user's file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/settings_store.h"

namespace resonote {

class IniSettingsStore final : public SettingsStore {
public:
    // The file that the desktop program's store uses: MELODEX/Resonotew.ini
    // in $XDG_CONFIG_HOME when that is an absolute path, else in
    // $HOME/.config; empty when neither is known.
    static std::string userStorePath();

    explicit IniSettingsStore(std::string path);
    // The store of a file's text (tests).
    static IniSettingsStore fromText(std::string_view text, std::string location = {});

    int readInteger(std::string_view section, std::string_view key, int defaultValue) const override;
    std::string readText(std::string_view section, std::string_view key, std::string_view defaultValue) const override;
    void writeInteger(std::string_view section, std::string_view key, int value) override;
    void writeText(std::string_view section, std::string_view key, std::string_view value) override;
    std::string location() const override { return path_; }

private:
    IniSettingsStore() = default;
    void parse(std::string_view text);
    const std::optional<std::string>* find(std::string_view section, std::string_view key) const;

    std::string path_;
    // Section and key to the value; nullopt for a value that reads as absent.
    std::map<std::pair<std::string, std::string>, std::optional<std::string>, std::less<>> values_;
};

}  // namespace resonote
