// What a port is, in words, from device trees made for each test (and a real pseudo-terminal).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ports/PortToolTip.h"
#include "ports/linux/DeviceDescription.h"
#include "support/PtyPair.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

class DeviceDescriptionTest : public ::testing::Test {
  protected:
    // A tty in the device tree whose device folder is `device` (made, under the tree's root).
    fs::path Tty(const std::string& name, const std::string& device) {
        const fs::path folder = Root() / device;
        fs::create_directories(folder);
        fs::create_directories(Root() / "class/tty" / name);
        fs::create_directory_symlink(folder, Root() / "class/tty" / name / "device");
        return folder;
    }

    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    fs::path Root() const { return sysfs.Path(); }

    TempDir sysfs;
    ScopedEnv root{"ROSTERMATE_SYSFS", sysfs.Path()};
};

TEST_F(DeviceDescriptionTest, AUsbAdapterIsNamedByItsMakerAndProduct) {
    // The tty's device is the adapter's interface (ttyUSB) or the interface itself (ttyACM);
    // the strings and ids are the USB device's, further up.
    Tty("ttyUSB0", "devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0");
    const fs::path adapter = Root() / "devices/pci0/usb1/1-2";
    Write(adapter / "idVendor", "0403\n");
    Write(adapter / "idProduct", "6001\n");
    Write(adapter / "manufacturer", "FTDI\n");
    Write(adapter / "product", "FT232R USB UART\n");
    EXPECT_EQ(DeviceDescription("/dev/ttyUSB0"), "USB serial adapter: FTDI FT232R USB UART");
    EXPECT_EQ(UsbDeviceOfTty("ttyUSB0"), fs::canonical(adapter));

    // A device without strings is known by its ids; one with odd strings shows only what a tool
    // tip can carry, and not without end.
    Tty("ttyACM0", "devices/pci0/usb1/1-3/1-3:1.0");
    const fs::path board = Root() / "devices/pci0/usb1/1-3";
    Write(board / "idVendor", "2341\n");
    Write(board / "idProduct", "0043\n");
    EXPECT_EQ(DeviceDescription("/dev/ttyACM0"), "USB serial adapter (2341:0043)");
    Write(board / "manufacturer",
          "  <b>Ar\x01"
          "duino\xc3\xa9</b>  \nsecond line");
    Write(board / "product", std::string(100, 'x'));
    EXPECT_EQ(DeviceDescription("/dev/ttyACM0"),
              "USB serial adapter: bArduino/b " + std::string(64, 'x'));
}

TEST_F(DeviceDescriptionTest, OtherPortsAreNamedByTheirKind) {
    Tty("ttyS0", "devices/platform/serial8250/tty/ttyS0");
    EXPECT_EQ(DeviceDescription("/dev/ttyS0"), "on-board serial port");
    EXPECT_EQ(UsbDeviceOfTty("ttyS0"), std::nullopt);
    EXPECT_EQ(DeviceDescription("/dev/rfcomm0"), "Bluetooth serial link");
    EXPECT_EQ(DeviceDescription("/dev/ttyXYZ3"), "");  // nothing in the device tree
    EXPECT_EQ(DeviceDescription(""), "");

    // A pseudo-terminal, also through a link to it as the simulator publishes itself.
    PtyPair pty;
    TempDir ports;
    const std::string link = ports.Path() + "/COM9";
    fs::create_symlink(pty.SlavePath(), link);
    EXPECT_EQ(DeviceDescription(pty.SlavePath()), "pseudo-terminal");
    EXPECT_EQ(DeviceDescription(link), "pseudo-terminal");

    // In the tool tip: the device first, as before, then what it is.
    TSioSerialCommEntry entry{link, "COM9", link, 9};
    EXPECT_EQ(PortToolTip(entry), link + "\npseudo-terminal");
}
