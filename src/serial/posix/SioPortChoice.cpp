/*
 * Chooses the offered COM numbers by trial-opening each table entry through a passed-in function,
 * which TrialOpenDevice supplies for real devices. Also reads a port number out of an entry's
 * text.
 */
#include "serial/posix/SioPortChoice.h"

#include <cerrno>
#include <cstdlib>

#include "serial/posix/SioPosixDevice.h"
#include "serial/posix/SioPosixErrors.h"

namespace {
constexpr int HighestChoice = 50;
}

std::vector<std::uint16_t> AvailablePortNumbers(const std::vector<TSioSerialCommEntry>& entries,
                                                const TSioTrialOpen& trialOpen) {
    std::vector<std::uint16_t> numbers;
    for (const auto& entry : entries) {
        if (entry.ComNumber < 1 || entry.ComNumber > HighestChoice) continue;
        const std::int32_t result = trialOpen(entry.DevicePath);
        if (result == 0 || result == SioDeviceHeldCode() || result == SioCodeForErrno(EACCES))
            numbers.push_back(static_cast<std::uint16_t>(entry.ComNumber));
    }
    return numbers;
}

std::int32_t TrialOpenDevice(const std::string& devicePath) {
    TSioPosixDevice device;
    const std::int32_t result = device.Open(devicePath);
    // Only a successful open leaves a descriptor to close.
    if (result == 0) device.Close();
    return result;
}

std::uint16_t PortNumberFromEntry(const std::string& text) {
    if (text.size() <= 3) return 0;
    // strtol stops at the first non-digit, so "COM7x" gives 7 and "COMX" gives 0. Values above
    // 65535 also give 0.
    const long n = std::strtol(text.c_str() + 3, nullptr, 10);
    return n > 0 && n <= 0xFFFF ? static_cast<std::uint16_t>(n) : 0;
}
