/*
 * Describes a serial device from the kernel's device tree: links are resolved, pseudo-terminals
 * and rfcomm names are recognised by path, then the tty's device folder is walked upward to a USB
 * device with vendor and product ids, whose strings DeviceTreeAttribute cleans for display. A tty
 * with a device folder but no USB ancestor is called an on-board port.
 */
#include "ports/linux/DeviceDescription.h"

#include <fstream>

#include "serial/posix/SioPosixPortNames.h"

namespace fs = std::filesystem;

namespace {

// From the tty's own folder up through its interface to the USB device.
constexpr int kLevelsUpToTheUsbDevice = 6;
// A device's strings are the device's to choose: only so much of them goes into a tool tip.
constexpr std::size_t kLongestString = 64;

std::string UsbAdapterDescription(const fs::path& usbDevice) {
    const std::string maker = DeviceTreeAttribute(usbDevice / "manufacturer");
    const std::string product = DeviceTreeAttribute(usbDevice / "product");
    // Maker and product are joined with a blank only when both are present; otherwise whichever
    // exists stands alone.
    const std::string named =
        maker.empty() || product.empty() ? maker + product : maker + " " + product;
    if (!named.empty()) return "USB serial adapter: " + named;
    return "USB serial adapter (" + DeviceTreeAttribute(usbDevice / "idVendor") + ":" +
           DeviceTreeAttribute(usbDevice / "idProduct") + ")";
}

}  // namespace

std::string DeviceTreeAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::string text;
    // Only printable ASCII stays, so a tab or each byte of a multibyte character is dropped.
    for (const char c : line)
        if (c >= ' ' && c <= '~' && c != '<' && c != '>') text += c;
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // The 64-character cap is applied after the trimming.
    return text.substr(0, kLongestString);
}

std::optional<fs::path> UsbDeviceOfTty(const std::string& ttyName) {
    std::error_code error;
    fs::path node =
        fs::canonical(fs::path(SioSysfsRoot()) / "class/tty" / ttyName / "device", error);
    // Stops on a resolution error, after six levels, or at the root, whose path has no relative
    // part left.
    for (int level = 0; !error && level < kLevelsUpToTheUsbDevice && node.has_relative_path();
         ++level, node = node.parent_path()) {
        // The first folder upward with both ids non-empty is taken as the USB device.
        if (!DeviceTreeAttribute(node / "idVendor").empty() &&
            !DeviceTreeAttribute(node / "idProduct").empty())
            return node;
    }
    return std::nullopt;
}

std::string DeviceDescription(const std::string& devicePath) {
    // A link (in the port folder, in /dev/serial/by-id) stands for the device it leads to.
    std::error_code error;
    const fs::path canonical = fs::canonical(devicePath, error);
    // A path that cannot be resolved, as after unplugging, is judged by its own name.
    const fs::path device = error ? fs::path(devicePath) : canonical;
    if (device.parent_path() == "/dev/pts") return "pseudo-terminal";
    const std::string name = device.filename().string();
    // Any name beginning with "rfcomm" counts, and this is checked before the USB walk.
    if (name.rfind("rfcomm", 0) == 0) return "Bluetooth serial link";
    if (const auto usb = UsbDeviceOfTty(name)) return UsbAdapterDescription(*usb);
    if (!name.empty() &&
        fs::exists(fs::path(SioSysfsRoot()) / "class/tty" / name / "device", error))
        return "on-board serial port";
    return {};
}
