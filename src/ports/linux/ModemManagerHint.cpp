/*
 * Builds the ModemManager advice for a port that failed to open: nothing when that process is not
 * running, one line for a pseudo-terminal, otherwise lines with a udev rule whose match
 * UdevMatchFor derives from the device.
 */
#include "ports/linux/ModemManagerHint.h"

#include <filesystem>

#include "ports/linux/DeviceDescription.h"
#include "ports/linux/PortHolders.h"

namespace fs = std::filesystem;

std::string UdevMatchFor(const std::string& devicePath) {
    std::error_code error;
    const std::string name = fs::canonical(devicePath, error).filename().string();
    // A device that cannot be resolved, gone or a dangling link, is matched by the last part of
    // the given path, which for a port-folder link is the link's own name.
    if (error || name.empty())
        return "KERNEL==\"" + fs::path(devicePath).filename().string() + "\"";
    // A USB device is matched by its ids, for example ATTRS{idVendor}=="abcd",
    // ATTRS{idProduct}=="1234".
    if (const auto usb = UsbDeviceOfTty(name))
        return "ATTRS{idVendor}==\"" + DeviceTreeAttribute(*usb / "idVendor") +
               "\", ATTRS{idProduct}==\"" + DeviceTreeAttribute(*usb / "idProduct") + "\"";
    return "KERNEL==\"" + name + "\"";
}

std::vector<std::string> ModemManagerAdvice(const std::string& devicePath,
                                            const std::string& procRoot) {
    if (!ProcessRunning("ModemManager", procRoot)) return {};
    // A pseudo-terminal has no device of its own for a rule to match.
    std::error_code error;
    // When resolution fails the parent path is empty, so the full advice with the rule follows.
    if (fs::canonical(devicePath, error).parent_path() == "/dev/pts")
        return {
            "ModemManager is running and may be probing this port, as it does with every new "
            "serial device."};
    return {
        "ModemManager is running and may be probing this port, as it does with every new serial "
        "device.",
        "To make it leave the device alone, give it the udev property ID_MM_DEVICE_IGNORE, for "
        "example with this line in /etc/udev/rules.d/99-rostermate.rules:",
        "    " + UdevMatchFor(devicePath) + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"",
        "then run \"sudo udevadm control --reload-rules\" and plug the device in again.",
    };
}
