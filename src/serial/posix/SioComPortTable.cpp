/*
 * Builds the serial port table by COM number from two sources. One is links named COM<n> in a
 * per-user port folder; the other is the kernel's tty class entries in sysfs, numbered by fixed
 * ranges per tty family. Published links are read first and AddEntry keeps the first entry for a
 * number. The table is a map, so entries come out in ascending COM order. Environment variables
 * can redirect both the folder and the sysfs root, and every lookup rescans them.
 */
#include "serial/posix/SioPosixPortNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The decimal number that makes up all of `digits`, or 0.
int WholeNumber(const std::string& digits) {
    // "12" gives 12, while "", "1a", "-3" and a value too large for int all give 0.
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end || value < 0) return 0;
    return value;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsBluetoothLink(const std::string& name) {
    return StartsWith(name, "rfcomm");
}

// The 8250 driver registers a fixed number of ttyS ports whether or not a UART answers; the
// ones without hardware report the unknown port type 0.
bool IsPhantomPort(const fs::path& classEntry) {
    // A missing or unreadable type file reads as -1, so the port is kept.
    std::ifstream typeFile(classEntry / "type");
    int type = -1;
    return typeFile >> type && type == 0;
}

bool IsCharacterDevice(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

using Table = std::map<int, TSioSerialCommEntry>;

void AddEntry(Table& table, int number, std::string valueName, std::string devicePath) {
    // Numbers of 0 or less are refused, and a number already taken keeps its first entry.
    if (number <= 0 || table.count(number)) return;
    table[number] = {std::move(valueName), "COM" + std::to_string(number), std::move(devicePath),
                     number};
}

// Links named COM<n> in the port folder. A link whose device is gone is not a port.
void AddPublishedPorts(Table& table) {
    std::error_code error;
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator(SioPortDirectory(), error))
        links.push_back(entry.path());
    // Directory order is unspecified, so sorting makes duplicates resolve the same way each time:
    // COM07 and COM7 both give 7, and COM07 sorts first and wins.
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        const std::string name = link.filename().string();
        if (!StartsWith(name, "COM")) continue;
        const int number = WholeNumber(name.substr(3));
        if (number <= 0 || !IsCharacterDevice(link)) continue;
        // A path that is not a link is taken as the device itself. A relative target is resolved
        // from the link's folder: ../dev/ttyUSB0 under /x/ports becomes /x/dev/ttyUSB0.
        fs::path target = fs::read_symlink(link, error);
        if (error) target = link;
        if (target.is_relative()) target = link.parent_path() / target;
        const std::string devicePath = target.lexically_normal().string();
        // Checking both the direct target and the fully resolved device lets a chain of links
        // ending at an rfcomm device still get the Bluetooth value name.
        const fs::path device = fs::canonical(link, error);
        const bool bluetooth = IsBluetoothLink(target.filename().string()) ||
                               (!error && IsBluetoothLink(device.filename().string()));
        AddEntry(table, number, bluetooth ? "\\Device\\BthModem " + devicePath : devicePath,
                 devicePath);
    }
}

// Ports the kernel knows with real hardware behind them.
void AddBuiltInPorts(Table& table) {
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(fs::path(SioSysfsRoot()) / "class/tty", error)) {
        const std::string name = entry.path().filename().string();
        const int number = ComNumberForTtyName(name);
        // Entries without a device link are skipped, as are phantom 8250 ports.
        if (number == 0 || !fs::exists(entry.path() / "device", error)) continue;
        if (IsPhantomPort(entry.path())) continue;
        AddEntry(table, number, "/dev/" + name, "/dev/" + name);
    }
}

// The kernel's built-in tty families, each with room for kPortsPerFamily COM numbers.
constexpr int kPortsPerFamily = 32;
// ttyS0–31 become COM1–32, ttyUSB COM33–64, ttyACM COM65–96 and ttyAMA COM97–128.
constexpr struct {
    const char* prefix;
    int first;
} kTtyFamilies[] = {{"ttyS", 1}, {"ttyUSB", 33}, {"ttyACM", 65}, {"ttyAMA", 97}};

}  // namespace

// The first matching prefix decides, and the rest must be a decimal index below 32 without a
// leading zero. For example, ttyUSB2 gives 35, while ttyS32, ttyS01 and ttySx give 0.
int ComNumberForTtyName(const std::string& name) {
    for (const auto& family : kTtyFamilies) {
        if (!StartsWith(name, family.prefix)) continue;
        const std::string index = name.substr(std::string(family.prefix).size());
        if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) return 0;
        if (index.size() > 1 && index[0] == '0') return 0;
        // WholeNumber's 0 for a number too large must not pass for index 0.
        const int k = WholeNumber(index);
        if ((k == 0 && index != "0") || k >= kPortsPerFamily) return 0;
        return family.first + k;
    }
    return 0;
}

// Inverse mapping: 35 gives ttyUSB2, and numbers outside 1–128 give an empty string.
std::string TtyNameForComNumber(int comNumber) {
    for (const auto& family : kTtyFamilies)
        if (comNumber >= family.first && comNumber < family.first + kPortsPerFamily)
            return family.prefix + std::to_string(comNumber - family.first);
    return {};
}

std::string SioPortDirectory() {
    // An explicit folder comes first, then the runtime folder, then a per-user folder under /tmp
    // named by user id.
    if (const std::string ports = Env("ROSTERMATE_PORTS"); !ports.empty()) return ports;
    if (const std::string runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/rostermate/ports";
    return "/tmp/rostermate-" + std::to_string(::getuid()) + "/ports";
}

std::string SioSysfsRoot() {
    const std::string root = Env("ROSTERMATE_SYSFS");
    return root.empty() ? "/sys" : root;
}

std::vector<TSioSerialCommEntry> SerialCommEntries() {
    Table table;
    AddPublishedPorts(table);  // first: they win over the built-in numbering
    AddBuiltInPorts(table);
    std::vector<TSioSerialCommEntry> entries;
    for (auto& [number, entry] : table) entries.push_back(std::move(entry));
    return entries;
}

std::string ComDevicePath(int comNumber) {
    // Rebuilds the whole table on each call; empty when no entry has the number.
    for (const TSioSerialCommEntry& entry : SerialCommEntries())
        if (entry.ComNumber == comNumber) return entry.DevicePath;
    return {};
}
