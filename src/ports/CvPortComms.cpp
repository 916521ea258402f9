/*
 * Turns the port table's entries into COM numbers and describes a port's device for its tool tip.
 * GetComPorts drops Bluetooth modem entries and parses the number after the first three characters
 * of each entry's data with StrToInt, so one bad entry throws for the whole list. ComPortHint adds
 * the by-id name that ComPortByIdName finds by resolving links to the same device.
 */
#include "ports/CvPortComms.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "base/EConvertError.h"

namespace fs = std::filesystem;

TComPortList GetComPorts() {
    return GetComPorts(SerialCommEntries());
}

TComPortList GetComPorts(const std::vector<TSioSerialCommEntry>& entries) {
    TComPortList ports;
    for (const TSioSerialCommEntry& entry : entries) {
        if (entry.ValueName.find("\\Device\\BthModem") != std::string::npos) continue;
        const std::string_view data = entry.Data;
        // The first three characters are dropped unread, so "COM12" gives 12; data of three
        // characters or fewer leaves an empty text, which StrToInt rejects.
        ports.push_back(StrToInt(data.substr(std::min<std::size_t>(data.size(), 3))));
    }
    return ports;
}

std::int32_t StrToInt(std::string_view text) {
    // Example: " +42 " trims to "+42", loses the plus and parses as 42; an all-blank text leaves
    // digits empty and throws.
    const auto blank = text.find_first_not_of(' ');
    std::string_view digits =
        blank == std::string_view::npos ? std::string_view() : text.substr(blank);
    // On an empty view find_last_not_of gives npos, and npos + 1 wraps to 0, so the view stays
    // empty.
    digits = digits.substr(0, digits.find_last_not_of(' ') + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int32_t value = 0;
    const char* end = digits.data() + digits.size();
    // A value outside the int32 range makes from_chars report an error, so it throws instead of
    // wrapping.
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end)
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return fallback;
    }
}

std::string ComPortHint(const TSioSerialCommEntry& entry, const std::string& byIdFolder) {
    const std::string name = ComPortByIdName(entry, byIdFolder);
    return name.empty() ? entry.DevicePath : entry.DevicePath + " (" + name + ")";
}

std::string ComPortByIdName(const TSioSerialCommEntry& entry, const std::string& byIdFolder) {
    std::error_code error;
    const fs::path device = fs::canonical(entry.DevicePath, error);
    if (error) return {};
    // A missing or unreadable folder sets error and the loop runs no times, giving an empty name.
    for (const auto& link : fs::directory_iterator(byIdFolder, error)) {
        std::error_code linkError;
        // Links that cannot be resolved are skipped; the first link resolving to the same device
        // wins.
        if (fs::canonical(link.path(), linkError) == device && !linkError)
            return link.path().filename().string();
    }
    return {};
}
