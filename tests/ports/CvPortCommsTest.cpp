// The COM port list and its hints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/EConvertError.h"
#include "ports/CvPortComms.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Builds a port entry from just a device path and a COM name. The path goes in both the first and
// the third field, and the last field is 0.
TSioSerialCommEntry Port(const std::string& valueName, const std::string& data) {
    return {valueName, data, valueName, 0};
}

}  // namespace

// Only the entry holding "\Device\BthModem" as written is dropped. The lower-case
// "\device\bthmodem0" stays in, so COM41 is kept. The duplicate COM1 appears twice, COM300 passes
// although it is above 255, and the order of the input is kept.
TEST(CvPortCommsTest, BluetoothModemsAreSkippedAndTheOrderKept) {
    const TComPortList ports =
        GetComPorts({Port("/dev/ttyUSB0", "COM33"), Port("\\Device\\BthModem /dev/rfcomm0", "COM40"),
                     Port("\\device\\bthmodem0", "COM41"), Port("/dev/ttyS0", "COM1"),
                     Port("/dev/ttyS0 again", "COM1"), Port("/dev/big", "COM300")});
    EXPECT_EQ(ports, (TComPortList{33, 41, 1, 1, 300}));
    // An empty input gives an empty list, not an error.
    EXPECT_TRUE(GetComPorts({}).empty());
}

// A single bad name ("COMX" has no number after the prefix, "CO" is shorter than it) throws for
// the whole list rather than being skipped.
TEST(CvPortCommsTest, APortThatIsNotComAndANumberFailsTheWholeList) {
    EXPECT_THROW(GetComPorts({Port("/dev/ttyS0", "COM1"), Port("/dev/odd", "COMX")}), EConvertError);
    EXPECT_THROW(GetComPorts({Port("/dev/odd", "CO")}), EConvertError);
    // StrToInt trims surrounding blanks and takes a sign. It throws on a blank inside the number
    // and on a value beyond the int range; 99999999999 is larger than 2^31-1.
    EXPECT_EQ(StrToInt(" 12 "), 12);
    EXPECT_EQ(StrToInt("-3"), -3);
    EXPECT_THROW(StrToInt("1 2"), EConvertError);
    EXPECT_THROW(StrToInt("99999999999"), EConvertError);
    // StrToIntDef returns the default for an empty string instead of throwing.
    EXPECT_EQ(StrToIntDef("", 0), 0);
    EXPECT_EQ(StrToIntDef(" 9 ", 0), 9);
}

// The hint is the device path alone until the by-id folder holds a link that resolves to that
// device. Then the link's file name is added in parentheses. A dangling link and a missing by-id
// folder both leave the bare path.
TEST(CvPortCommsTest, AHintNamesTheDeviceAndItsByIdLink) {
    TempDir dir;
    const fs::path device = fs::path(dir.Path()) / "ttyUSB0";
    // A real file stands in for the device so that links to it resolve to an existing path.
    std::ofstream(device.string()).put('x');
    const fs::path byId = fs::path(dir.Path()) / "by-id";
    fs::create_directory(byId);
    EXPECT_EQ(ComPortHint(Port(device.string(), "COM33"), byId.string()), device.string());
    // This link points at a file that never exists, so the search must skip it without failing.
    fs::create_symlink(fs::path(dir.Path()) / "other", byId / "usb-dangling");
    fs::create_symlink(device, byId / "usb-Maker_Cable_12345-if00-port0");
    EXPECT_EQ(ComPortHint(Port(device.string(), "COM33"), byId.string()),
              device.string() + " (usb-Maker_Cable_12345-if00-port0)");
    EXPECT_EQ(ComPortHint(Port(device.string(), "COM33"), dir.Path() + "/missing"),
              device.string());
}
