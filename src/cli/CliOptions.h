#pragma once

#include <string>
#include <vector>

#include "base/Exception.h"

// What the command line of rostermate-cli asks for.
namespace cli {

enum class Command { Ports, Info, Read, Write, SetTime, Export, Import };

struct Options {
    Command command = Command::Ports;
    std::vector<int> ports;  // COM numbers, in the order given, each once
    std::vector<int> lists;  // list indices 0 to 5, in list order; all six when none is named
    bool listsNamed = false;
    std::string dir;  // empty: each instrument's own folder
    std::string csv;
    std::string bluetooth;  // the device to reach through a dongle on the one port given
    bool dryRun = false;
    bool noBackup = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// A command line that cannot be followed: the program says why and exits with status 2.
class EUsage : public Exception {
  public:
    using Exception::Exception;
    RM_EXCEPTION_CLASS_NAME(EUsage)
};

// Reads the arguments (without the program name). Raises EUsage naming what is wrong.
Options ParseOptions(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace cli
