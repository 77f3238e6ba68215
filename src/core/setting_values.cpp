// Checking option values: see the header.
#include "core/setting_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace resonote {

namespace {

// Compares characters directly, so the locale plays no part and a negative char is harmless, which
// std::isdigit does not allow.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's characters and lives only as long as they do. Text of
// blanks alone gives an empty view, which syntaxOf rejects.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

// Advances over decimal digits; true when there was at least one.
bool digits(std::string_view text, std::size_t& at) {
    // `at` ends on the first character that is not a digit, where syntaxOf goes on.
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > start;
}

enum class Syntax { NotANumber, Fraction, Whole };

// The form of a trimmed text: a whole number (sign, digits, a fraction of
// zeros), a decimal number (also other fractions and exponents) or neither.
Syntax syntaxOf(std::string_view text) {
    // `at` passes the sign, integer digits, fraction and exponent in that order, and each step
    // starts where the last one stopped.
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const bool integerDigits = digits(text, at);
    bool whole = true;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t fractionStart = at;
        const bool fractionDigits = digits(text, at);
        // Digits on one side of the point are enough: "5." and ".5" pass, a lone "." does not.
        if (!integerDigits && !fractionDigits) return Syntax::NotANumber;
        // "384.0" and "384." stay whole, while "1.50" becomes a fraction at its 5.
        for (std::size_t i = fractionStart; i < at; ++i)
            if (text[i] != '0') whole = false;
    } else if (!integerDigits) {
        return Syntax::NotANumber;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (!digits(text, at)) return Syntax::NotANumber;
        whole = false;  // "1e2" is a decimal form, not a whole number's
    }
    // Leftover characters spoil the number: "0x10" stops at the x, "12abc" at the a.
    if (at != text.size()) return Syntax::NotANumber;
    return whole ? Syntax::Whole : Syntax::Fraction;
}

std::string shortest(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string valueProblem(const SettingKey& key, std::string_view text) {
    if (key.type == SettingType::Text) return {};
    text = trimmed(text);
    const Syntax syntax = syntaxOf(text);
    if (syntax == Syntax::NotANumber) return "is not a number";
    if (syntax == Syntax::Fraction && key.type != SettingType::Decimal) return "is not a whole number";
    // Empty text has already returned as NotANumber, so front() has a character to read.
    if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0;
    // result.ptr needs no check, because syntaxOf has already matched the text to its end.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of the double's range (1e999) is outside any key's range too.
    if (result.ec != std::errc() || !(value >= key.minimum && value <= key.maximum))
        return "is outside " + rangeText(key);
    return {};
}

// The message quotes the text as it came in, blanks included, since valueProblem trims only its
// own view.
std::string settingValueError(const SettingKey& key, std::string_view text) {
    const std::string problem = valueProblem(key, text);
    if (problem.empty()) return {};
    return std::string(key.name) + '=' + std::string(text) + ' ' + problem;
}

std::string rangeText(const SettingKey& key) {
    switch (key.type) {
    case SettingType::Switch: return "0 or 1";
    case SettingType::Integer:
    case SettingType::Decimal: return shortest(key.minimum) + " to " + shortest(key.maximum);
    case SettingType::Text: break;
    }
    return {};
}

// The storage kind decides here, not the type: PPQ is a whole number kept as text, so its default
// comes from textDefault.
std::string defaultText(const SettingKey& key) {
    return key.kind == SettingKind::Integer ? std::to_string(key.integerDefault) : std::string(key.textDefault);
}

std::string_view typeName(const SettingKey& key) {
    switch (key.type) {
    case SettingType::Switch: return "switch";
    case SettingType::Integer: return "integer";
    case SettingType::Decimal: return "decimal";
    case SettingType::Text: break;
    }
    return "text";
}

// A key absent from `from` is read as its default and written too, so `to` ends up with an
// explicit value for each key.
std::vector<std::string> copyCheckedSettings(const SettingsStore& from, SettingsStore& to,
                                             std::span<const SettingKey> keys) {
    std::vector<std::string> messages;
    const std::string location = from.location();
    for (const SettingKey& key : keys) {
        // Every store gives every value as text, integers in decimal.
        std::string value = from.readText(key.section, key.name, defaultText(key));
        if (const std::string error = settingValueError(key, value); !error.empty()) {
            messages.push_back((location.empty() ? "" : location + ": ") + error + "; using " + defaultText(key));
            value = defaultText(key);
        }
        // The value has passed its range check or is the default. For integer storage "384.0"
        // becomes 384, as parsing stops at the point; text storage keeps the characters unchanged.
        if (key.kind == SettingKind::Integer)
            to.writeInteger(key.section, key.name, parseStoredInteger(value));
        else
            to.writeText(key.section, key.name, value);
    }
    return messages;
}

}  // namespace resonote
