#include "PortToolTip.h"

#include "CvPortComms.h"
#include "DeviceDescription.h"
#include "PortTrouble.h"

std::string PortToolTip(const TSioSerialCommEntry& entry) {
    std::string tip = ComPortHint(entry);
    if (const std::string what = DeviceDescription(entry.DevicePath); !what.empty())
        tip += "\n" + what;
    return tip + PortAccessHint(entry.DevicePath);
}
