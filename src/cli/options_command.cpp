// `resonote options [--json]`: every key that --set and the settings file
// take, from the same table that checks their values.
//
// For people: one block per section, one line per key with its type,
// default, allowed range and meaning. With --json: one JSON object per key
// and line (JSON Lines) with "section", "key", "type", "default", "minimum"
// and "maximum" (null for text), "range" (as the messages say it) and
// "meaning".
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/command.h"
#include "cli/json_text.h"
#include "core/setting_values.h"
#include "core/settings_store.h"

namespace resonote {

namespace {

using Json = nlohmann::ordered_json;

Json keyToJson(const SettingKey& key) {
    const bool number = key.type != SettingType::Text;
    const auto bound = [&key](double value) {
        return key.type == SettingType::Decimal ? Json(value) : Json(static_cast<long long>(value));
    };
    return Json{
        {"section", std::string(key.section)},
        {"key", std::string(key.name)},
        {"type", std::string(typeName(key))},
        {"default", defaultText(key)},
        {"minimum", number ? bound(key.minimum) : Json(nullptr)},
        {"maximum", number ? bound(key.maximum) : Json(nullptr)},
        {"range", rangeText(key)},
        {"meaning", std::string(key.meaning)},
    };
}

void printSection(std::ostream& out, std::string_view section, std::span<const SettingKey> keys) {
    out << '[' << section << "]\n";
    std::size_t width = 0;
    for (const SettingKey& key : keys) width = std::max(width, key.name.size());
    for (const SettingKey& key : keys) {
        std::string line(key.name);
        line.resize(width + 2, ' ');
        std::string kind = std::string(typeName(key)) + ' ' + defaultText(key);
        if (const std::string range = rangeText(key); !range.empty()) kind += " (" + range + ")";
        kind.resize(std::max<std::size_t>(kind.size() + 2, 28), ' ');
        out << line << kind << key.meaning << '\n';
    }
}

int runOptions(bool json) {
    if (json) {
        for (const auto keys : {settings_keys::optionKeys(), settings_keys::settingKeys()})
            for (const SettingKey& key : keys) std::cout << jsonLine(keyToJson(key)) << '\n';
    } else {
        std::cout << "Keys of --set (section Options) and of the settings file; TYPE DEFAULT (RANGE) MEANING\n\n";
        printSection(std::cout, settings_keys::kOptions, settings_keys::optionKeys());
        std::cout << '\n';
        printSection(std::cout, settings_keys::kSettings, settings_keys::settingKeys());
    }
    std::cout.flush();
    return exitSuccess;
}

}  // namespace

void addOptionsCommand(CLI::App& app, int& exitStatus) {
    auto json = std::make_shared<bool>(false);
    CLI::App* options = app.add_subcommand(
        "options", "List every key of --set and of the settings file: type, default, allowed range, meaning");
    options->add_flag("--json", *json, "One JSON object per key and line");
    options->callback([json, &exitStatus] { exitStatus = runOptions(*json); });
}

}  // namespace resonote
