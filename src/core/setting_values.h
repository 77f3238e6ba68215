// Checking option values against the key table's types and ranges.
//
// One check serves every way a value comes in: --set on the command line,
// the settings file (whatever store reads it) and the desktop dialogs. A
// value is a number only when the whole text is one (blanks around it
// allowed): "abc", "", "0x10", "12abc", "inf" and "nan" are not numbers and
// are never read as 0. Whole-number keys take decimal digits with an
// optional sign and an optional fraction of zeros ("384.0", as older stores
// wrote); decimal keys also take a fraction and an exponent ("1e2").
//
//   valueProblem(key, text)       "" or the reason: "is not a number",
//                                 "is not a whole number",
//                                 "is outside 1 to 32767"
//   settingValueError(key, text)  "" or "PPQ=0 is outside 1 to 32767"
//   rangeText(key), defaultText(key), typeName(key)  for lists and dialogs
//   copyCheckedSettings(...)      the settings-file check: bad values are
//                                 replaced by the default and reported
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_store.h"

namespace resonote {

// Empty when `text` is an allowed value of `key`, else the reason. Text keys
// take any value.
std::string valueProblem(const SettingKey& key, std::string_view text);

// Empty when allowed, else "NAME=VALUE " followed by the reason.
std::string settingValueError(const SettingKey& key, std::string_view text);

// The allowed range in the shortest decimal form: "1 to 32767",
// "3.58 to 1000", "0 or 1" for a switch; empty for a text key.
std::string rangeText(const SettingKey& key);

// The default as the store would hold it: "180", "125.0", "None".
std::string defaultText(const SettingKey& key);

// "switch", "integer", "decimal" or "text".
std::string_view typeName(const SettingKey& key);

// Copies every key of `keys` from `from` into `to`. A value that is not
// allowed is not copied: `to` gets the key's default, and the result gets
// one message per such value, "LOCATION: NAME=VALUE REASON; using DEFAULT"
// (LOCATION is from.location(), left out with its ": " when empty).
std::vector<std::string> copyCheckedSettings(const SettingsStore& from, SettingsStore& to,
                                             std::span<const SettingKey> keys);

}  // namespace resonote
