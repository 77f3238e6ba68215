// JSON text that keeps file names exactly: see the header.
#include "cli/json_text.h"

#include <cstdio>

namespace resonote {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8SequenceLength(std::string_view text) {
    // Bytes are read as unsigned because plain char may be signed, which would break the range
    // tests below. The text must not be empty, as its first byte is read without a check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    // A continuation byte (0x80 to 0xBF) cannot lead a sequence, and 0xC0, 0xC1 and 0xF5 upwards
    // never occur in UTF-8, so all of these end in 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, value = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop could read past it.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9.
        value = value << 6 | (byte(i) & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return length;
}

// The value must fit four hex digits: six characters and the terminator then fit the buffer.
void appendEscape(std::string& out, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", value);
    out += text;
}

}  // namespace

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20)
                    appendEscape(out, c);
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
            appendEscape(out, 0xDC00u + c);
            ++i;
        } else {
            out.append(bytes.data() + i, length);
            i += length;
        }
    }
    out += '"';
    return out;
}

// Recurses through objects and arrays, keeping the members in their stored order.
std::string jsonLine(const nlohmann::ordered_json& value) {
    if (value.is_string()) return jsonString(value.get_ref<const std::string&>());
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ',';
            first = false;
            out += jsonString(key);
            out += ':';
            out += jsonLine(item);
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            out += jsonLine(item);
        }
        return out + "]";
    }
    // Strings never get here, so dump() cannot throw over invalid UTF-8.
    return value.dump();
}

}  // namespace resonote
