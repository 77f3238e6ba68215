// Reading and writing one option of the settings store through its key, so
// a dialog names each key once and the key's own section is always the one
// written.
#pragma once

#include <string_view>

#include "core/settings_store.h"

namespace resonote::app {

// A switch counts as on only for a stored 1.
inline bool isOn(const SettingsStore& store, const SettingKey& key) { return readInteger(store, key) == 1; }

inline void writeInteger(SettingsStore& store, const SettingKey& key, int value) {
    store.writeInteger(key.section, key.name, value);
}

inline void writeSwitch(SettingsStore& store, const SettingKey& key, bool on) { writeInteger(store, key, on ? 1 : 0); }

inline void writeText(SettingsStore& store, const SettingKey& key, std::string_view value) {
    store.writeText(key.section, key.name, value);
}

}  // namespace resonote::app
