#pragma once

#include <string>

#include "serial/dispatch/SioComPortTable.h"

// The tool tip of a port in the COM list, one line each: the device behind the number (with the
// name the by-id folder gives a USB adapter), what that device is in words, and why this user
// cannot open it where that shows without opening it. Lines that have nothing to say are left
// out.
std::string PortToolTip(const TSioSerialCommEntry& entry);
