#include "app/input_check.h"

#include <cmath>
#include <string>

#include "core/setting_values.h"
#include "core/settings_store.h"

namespace resonote::app {
namespace {

int digitCount(double value) {
    return static_cast<int>(std::to_string(static_cast<long long>(std::fabs(value))).size());
}

}  // namespace

InputProblem firstInputProblem(const DialogTemplate& dialog, const DialogWindow& window) {
    for (const ControlTemplate& control : dialog.controls) {
        if (!control.option || control.kind != ControlKind::Edit || !window.isEnabled(control.id)) continue;
        std::string problem = settingValueError(*control.option, window.text(control.id));
        if (!problem.empty()) return {control.id, std::move(problem)};
    }
    return {};
}

bool typingAccepted(const SettingKey& option, std::string_view text) {
    if (option.type == SettingType::Text) return true;
    const bool decimal = option.type == SettingType::Decimal;
    const bool negative = option.minimum < 0;
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool signPlace = i == 0 || (decimal && (text[i - 1] == 'e' || text[i - 1] == 'E'));
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if ((c == '-' && (negative || i > 0)) || c == '+') {
            if (!signPlace) return false;
        } else if (!decimal || (c != '.' && c != 'e' && c != 'E')) {
            return false;
        }
    }
    return decimal || digits <= std::max(digitCount(option.minimum), digitCount(option.maximum));
}

}  // namespace resonote::app
