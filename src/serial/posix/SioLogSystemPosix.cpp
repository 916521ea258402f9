/*
 * Gives the log's system line: kernel name and release, or the unknown-system text.
 */
#include "serial/trace/SioLogFormat.h"

#include <sys/utsname.h>

#include "serial/errors/SioMessageTable.h"

std::string LogSystemText() {
    utsname name{};
    if (uname(&name) != 0) return SioMessageText(sio::mtLogUnknown);
    return std::string(name.sysname) + " " + name.release;
}
