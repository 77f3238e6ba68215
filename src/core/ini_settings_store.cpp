// IniSettingsStore: the INI reading rules of QSettings, over a file's text.
#include "core/ini_settings_store.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace resonote {

namespace {

// The line feed is left out because it separates lines; the carriage return is included, so files
// with CR LF line ends read the same.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Three bytes are enough here: the callers pass at most four hex digits (0xFFFF) or three octal
// ones. For example 0xE9 becomes the bytes C3 A9.
void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The -1 for any other character is what ends the digit loop of a \x escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One logical line: up to a line feed outside quotes; a backslash escapes
// the next character (so an escaped line feed continues the line).
std::string_view nextLine(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    bool quoted = false;
    while (position < text.size()) {
        const char c = text[position];
        // Both characters are skipped together, so an escaped quote does not toggle the quoted
        // state. The escape itself stays in the line for unescapedValue to replace.
        if (c == '\\' && position + 1 < text.size()) {
            position += 2;
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) break;
        ++position;
    }
    const std::string_view line = text.substr(start, position - start);
    // Stepping over the line feed makes even an empty line advance the position, which parse
    // relies on to reach the end.
    if (position < text.size()) ++position;  // the line feed
    return line;
}

// The text after unescaping, and whether an unquoted comma was seen, in which case parse ignores
// the text.
struct Value {
    std::string text;
    bool list = false;
};

// The value after "=": quotes removed, escapes replaced, a comment cut off.
Value unescapedValue(std::string_view raw) {
    Value value;
    std::size_t i = 0;
    while (i < raw.size() && isBlank(raw[i])) ++i;
    bool quoted = false;
    bool sawQuote = false;
    bool afterQuote = false;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            // A backslash as the very last character is dropped.
            if (i >= raw.size()) break;
            const char e = raw[i++];
            switch (e) {
            case 'a': value.text += '\a'; break;
            case 'b': value.text += '\b'; break;
            case 'f': value.text += '\f'; break;
            case 'n': value.text += '\n'; break;
            case 'r': value.text += '\r'; break;
            case 't': value.text += '\t'; break;
            case 'v': value.text += '\v'; break;
            case '"':
            case '\'':
            case '?':
            case '\\': value.text += e; break;
            case '\n': break;  // the line goes on
            case 'x': {
                unsigned code = 0;
                // Takes up to four hex digits and stops at the first other character: \x41g gives
                // "A" and then "g", while \x00e91 gives U+00E9 and then "1".
                for (int n = 0; n < 4 && i < raw.size() && hexDigit(raw[i]) >= 0; ++n)
                    code = code * 16 + static_cast<unsigned>(hexDigit(raw[i++]));
                appendUtf8(value.text, code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // The first digit is already in e, so at most two more follow: \101 gives 1 *
                    // 64 + 0 * 8 + 1 = 65, the letter "A".
                    unsigned code = static_cast<unsigned>(e - '0');
                    for (int n = 1; n < 3 && i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++n)
                        code = code * 8 + static_cast<unsigned>(raw[i++] - '0');
                    appendUtf8(value.text, code);
                }
                // Any other escape stands for nothing.
                break;
            }
            afterQuote = false;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            sawQuote = true;
            // Set only by a closing quote, so that blanks between it and the next text are
            // dropped: "a" "b" reads as ab. Any later character clears it, so in "a" b c the blank
            // before c is kept.
            afterQuote = !quoted;
            ++i;
            continue;
        }
        if (!quoted) {
            if (c == ';') break;
            if (c == ',') {
                value.list = true;
                ++i;
                continue;
            }
            if (afterQuote && isBlank(c)) {
                ++i;
                continue;
            }
        }
        afterQuote = false;
        value.text += c;
        ++i;
    }
    // Trailing blanks go only from a value without quotes.
    if (!sawQuote)
        while (!value.text.empty() && isBlank(value.text.back())) value.text.pop_back();
    return value;
}

}  // namespace

std::string IniSettingsStore::userStorePath() {
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        // An empty path simply fails to open in the constructor, so reads then return their
        // defaults.
        if (home == nullptr || home[0] == '\0') return {};
        folder = std::string(home) + "/.config";
    }
    return folder + "/MELODEX/Resonotew.ini";
}

IniSettingsStore::IniSettingsStore(std::string path) : path_(std::move(path)) {
    // When the file cannot be opened the map stays empty, but path_ is already set, so location()
    // still names the file.
    std::ifstream file(path_, std::ios::binary);
    if (!file) return;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    parse(text);
}

// The location is only remembered for location(); nothing is opened.
IniSettingsStore IniSettingsStore::fromText(std::string_view text, std::string location) {
    IniSettingsStore store;
    store.path_ = std::move(location);
    store.parse(text);
    return store;
}

void IniSettingsStore::parse(std::string_view text) {
    // Keys before the first header are stored under the empty section name.
    std::string section;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::string_view line = trimmed(nextLine(text, position));
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // For "[Midi]" the bracket is at 5, so 4 characters are taken. Without a closing
            // bracket the rest of the line is the name.
            section = std::string(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.empty()) continue;
        // The raw text is passed on untrimmed at this point, because only unescapedValue knows
        // which blanks are quoted.
        Value value = unescapedValue(line.substr(equals + 1));
        std::optional<std::string> stored;
        if (value.list) {
            // A list is stored as present but empty, so readText returns the empty text and not
            // the caller's default.
            stored = std::string();
        } else if (value.text == "@Invalid()") {
            stored = std::nullopt;
        } else if (value.text.starts_with("@@")) {
            // Dropping one "@" also protects text that looks like a marker: "@@Invalid()" reads as
            // the plain text "@Invalid()".
            stored = value.text.substr(1);
        } else if (value.text.starts_with("@ByteArray(") && value.text.ends_with(")")) {
            // The prefix is 11 characters and the closing bracket one more: "@ByteArray(abc)" has
            // 15, so 15 - 12 = 3 are kept.
            stored = value.text.substr(11, value.text.size() - 12);
        } else {
            stored = std::move(value.text);
        }
        values_[{section, std::string(key)}] = std::move(stored);
    }
}

// There are two kinds of absence: a null pointer for a key that was not stored, and a pointer to
// nullopt for one stored as invalid. Callers must test both before dereferencing.
const std::optional<std::string>* IniSettingsStore::find(std::string_view section, std::string_view key) const {
    const auto it = values_.find(std::pair<std::string, std::string>(section, key));
    return it == values_.end() ? nullptr : &it->second;
}

int IniSettingsStore::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const std::optional<std::string>* value = find(section, key);
    if (value == nullptr || !value->has_value()) return defaultValue;
    // The default covers absent values only; text that is present, even empty, goes to
    // parseStoredInteger.
    return parseStoredInteger(**value);
}

std::string IniSettingsStore::readText(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
    const std::optional<std::string>* value = find(section, key);
    if (value == nullptr || !value->has_value()) return std::string(defaultValue);
    return **value;
}

void IniSettingsStore::writeInteger(std::string_view section, std::string_view key, int value) {
    // Kept as text like the values read from the file, so both read functions see it, and it
    // replaces an entry that read as absent.
    values_[{std::string(section), std::string(key)}] = std::to_string(value);
}

void IniSettingsStore::writeText(std::string_view section, std::string_view key, std::string_view value) {
    values_[{std::string(section), std::string(key)}] = std::string(value);
}

}  // namespace resonote
