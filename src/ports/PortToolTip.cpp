/*
 * Builds the tool tip: the path hint, a description line if any, then the access hint with its own
 * line breaks.
 */
#include "ports/PortToolTip.h"

#include "ports/CvPortComms.h"
#include "ports/PortTrouble.h"
#include "ports/linux/DeviceDescription.h"

std::string PortToolTip(const TSioSerialCommEntry& entry) {
    std::string tip = ComPortHint(entry);
    if (const std::string what = DeviceDescription(entry.DevicePath); !what.empty())
        tip += "\n" + what;
    return tip + PortAccessHint(entry.DevicePath);
}
