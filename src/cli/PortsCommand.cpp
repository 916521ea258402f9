/*
 * Prints the serial ports, one per line, either as a JSON object of port number, device and by-id
 * name (null when there is none) or as aligned text. Always returns 0.
 */
#include <cstdio>

#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "ports/CvPortComms.h"

namespace cli {

// The ports the window offers, found the same way: number, device and by-id name.
int RunPorts(const Options& options) {
    for (const TSioSerialCommEntry& entry : SerialCommEntries()) {
        // Ports whose value name holds \Device\BthModem are not listed.
        if (entry.ValueName.find("\\Device\\BthModem") != std::string::npos) continue;
        const std::string byId = ComPortByIdName(entry);
        if (options.json) {
            JsonObject object;
            object.Add("port", entry.ComNumber).Add("device", entry.DevicePath);
            if (byId.empty())
                object.AddNull("by_id");
            else
                object.Add("by_id", byId);
            std::printf("%s\n", object.Text().c_str());
        } else {
            // %-5d pads the number so the device paths line up. The temporary from "  " + byId
            // lives until the end of the full expression, so its c_str() stays valid during
            // printf.
            std::printf("COM%-5d %s%s\n", entry.ComNumber, entry.DevicePath.c_str(),
                        byId.empty() ? "" : ("  " + byId).c_str());
        }
    }
    return 0;
}

}  // namespace cli
