#include "cli/JsonOutput.h"

#include <cstdio>

namespace cli {
namespace {

// Only the shape of the lead and continuation bytes is checked, and an empty text passes. For
// example, "\xC3\xA9" has a lead byte of length 2, and 0xA9 & 0xC0 is 0x80, so it passes; a lone
// 0xE9 needs 3 bytes and fails at the end.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string JsonString(const std::string& text) {
    const bool utf8 = IsUtf8(text);
    std::string json = "\"";
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && !utf8)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + '"';
}

void JsonObject::Key(const std::string& key) {
    // The comma goes before every member except the first.
    if (!members_.empty()) members_ += ',';
    members_ += JsonString(key) + ':';
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& text) {
    Key(key);
    members_ += JsonString(text);
    return *this;
}

JsonObject& JsonObject::Add(const std::string& key, long long number) {
    Key(key);
    members_ += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::Add(const std::string& key, bool value) {
    Key(key);
    members_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Add(const std::string& key, const std::optional<long long>& number) {
    return number ? Add(key, *number) : AddNull(key);
}

JsonObject& JsonObject::AddNull(const std::string& key) {
    Key(key);
    members_ += "null";
    return *this;
}

JsonObject& JsonObject::AddJson(const std::string& key, const std::string& json) {
    Key(key);
    members_ += json;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& jsonItems) {
    std::string json = "[";
    // Items go in as they stand, so each must already be JSON.
    for (std::size_t i = 0; i < jsonItems.size(); ++i) json += (i ? "," : "") + jsonItems[i];
    return json + "]";
}

std::string JsonStringArray(const std::vector<std::string>& texts) {
    std::vector<std::string> items;
    for (const std::string& text : texts) items.push_back(JsonString(text));
    return JsonArray(items);
}

}  // namespace cli
