#pragma once

#include <filesystem>
#include <optional>
#include <string>

// What a serial device is, in words a person recognises, told from the kernel's device tree
// ($ROSTERMATE_SYSFS, else /sys) without opening the device: opening raises DTR and can reset
// whatever is attached.

// "USB serial adapter: <maker> <product>" (the adapter's own strings, else its vendor and
// product ids), "on-board serial port", "Bluetooth serial link" or "pseudo-terminal"; empty when
// the device tree knows nothing of the device.
std::string DeviceDescription(const std::string& devicePath);

// The USB device a tty belongs to: its folder in the device tree (the one holding idVendor), or
// nothing for a tty that is no USB device's.
std::optional<std::filesystem::path> UsbDeviceOfTty(const std::string& ttyName);

// One line of an attribute file of the device tree, as a tool tip or a message may carry it:
// control characters, bytes beyond ASCII and the brackets of rich text taken out, blanks at
// either end too, and no longer than 64 characters. Empty when the file cannot be read.
std::string DeviceTreeAttribute(const std::filesystem::path& file);
