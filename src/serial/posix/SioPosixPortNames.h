#pragma once

#include <string>

#include "serial/dispatch/SioComPortTable.h"

// How the POSIX port table names this computer's ports, for the library's table and for the
// program above it (the port list's advice, the device behind a port that has just gone). The
// table comes from the kernel's tty classes (real ports only) and the port folder, where links
// named "COM<n>" publish any other device (a /dev/serial/by-id path, a pseudo-terminal of the
// simulator) and win over the built-in numbering.

// The port folder: $ROSTERMATE_PORTS, else $XDG_RUNTIME_DIR/rostermate/ports, else
// /tmp/rostermate-<uid>/ports.
std::string SioPortDirectory();

// The root of the kernel's device tree: $ROSTERMATE_SYSFS, else /sys.
std::string SioSysfsRoot();

// The built-in COM numbering, both ways: ttyS<k> is COM k+1, ttyUSB<k> COM 33+k, ttyACM<k>
// COM 65+k, ttyAMA<k> COM 97+k, for k from 0 to 31 (each family ends where the next begins,
// so no two kernel names share a number).

// The COM number of a built-in port's kernel name; 0 for any other name (rfcomm<k> included).
int ComNumberForTtyName(const std::string& name);

// The kernel name ("ttyUSB1") that COM<n> stands for, or an empty text for a number outside
// the built-in numbering.
std::string TtyNameForComNumber(int comNumber);
