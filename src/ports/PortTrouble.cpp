/*
 * Sorts a failed port open into denied, held, gone or other, from the exception's type and whether
 * the device file still exists, and turns each kind into lines of advice. TPortTrouble::OpenFailed
 * counts consecutive failures on one path across calls and adds ModemManager advice when the
 * holder is named ModemManager, or on a repeated failure whose cause could be probing.
 * PortAccessHint gives the same permission advice without any open, for the list's tool tip.
 */
#include "ports/PortTrouble.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/EInOutError.h"
#include "ports/linux/ModemManagerHint.h"
#include "serial/errors/SioExcept.h"
#include "serial/errors/SioExceptionDisplay.h"
#include "serial/posix/SioPosixPortNames.h"

namespace fs = std::filesystem;

namespace {

const char* const kNewLogin = "then log out and back in: a new group counts from the next login.";

// An empty path counts as absent, and so does any stat failure, not only a missing file.
bool Present(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// Indented four blanks so the command stands apart on its own line of the message.
std::string JoinCommand(const DeviceAccess& access, const std::string& group) {
    return "    sudo usermod -aG " + group + " " + access.userName;
}

// Groups whose members can do far more than use a serial port: joining one is no advice to give.
bool PrivilegedGroup(const std::string& group) {
    // An exact, case-sensitive comparison of the group's name.
    for (const char* privileged : {"root", "tty", "disk", "kmem", "shadow", "sudo", "adm", "wheel"})
        if (group == privileged) return true;
    return false;
}

std::string Joined(const std::vector<std::string>& lines, const char* lineBreak) {
    std::string text;
    // Each line is preceded by the break, so the text starts with one: {"a","b"} with "\n" gives
    // "\na\nb", and an empty list gives an empty text.
    for (const std::string& line : lines) text += lineBreak + line;
    return text;
}

}  // namespace

// failure must hold an exception; it is rethrown only to be sorted by type. An EInOutError with
// another error code, and any other exception, fall through to the last line.
PortFailure PortFailureOf(const std::exception_ptr& failure, const std::string& devicePath) {
    try {
        std::rethrow_exception(failure);
    } catch (const EBadId&) {
        return PortFailure::Gone;
    } catch (const EAlreadyOpen&) {
        return PortFailure::Held;
    } catch (const EInOutError& error) {
        if (error.ErrorCode() == EACCES || error.ErrorCode() == EPERM)
            return Present(devicePath) ? PortFailure::Denied : PortFailure::Gone;
    } catch (...) {
    }
    // Whatever was thrown, a vanished device file makes it Gone, so an unplugged adapter always
    // gets the unplug advice.
    return Present(devicePath) ? PortFailure::Other : PortFailure::Gone;
}

std::string KnownDevicePath(int comNumber) {
    if (std::string path = ComDevicePath(comNumber); !path.empty()) return path;
    const fs::path link = fs::path(SioPortDirectory()) / ("COM" + std::to_string(comNumber));
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    // read_symlink succeeds even when the target is gone, which is what lets a vanished device
    // still be named. A relative target is joined to the link's folder without normalising: a link
    // COM3 in /x pointing to ../ttyUSB0 gives "/x/../ttyUSB0".
    if (!error) return (target.is_relative() ? link.parent_path() / target : target).string();
    const std::string ttyName = TtyNameForComNumber(comNumber);
    // Empty when the number maps to no kernel name; OpenFailed then names the port "COM<n>".
    return ttyName.empty() ? std::string() : "/dev/" + ttyName;
}

std::vector<std::string> DeniedAdvice(const std::string& devicePath, const DeviceAccess& access) {
    const std::string you = "you (" + access.userName + ")";
    // Checked first: when the group may not read and write, or is a privileged group, joining it
    // is no advice, so the user is sent to the administrator for a dialout rule. Example:
    // crw--w---- with group tty lands here.
    if (!access.groupMayReadWrite || PrivilegedGroup(access.groupName))
        return {"Permission denied: " + devicePath + " (" + access.modeText + ", owner " +
                    access.ownerName + ", group " + access.groupName +
                    ") is not meant for its group to read and write.",
                "Ask the administrator for a udev rule that gives it to the group \"dialout\" "
                "(GROUP=\"dialout\", MODE=\"0660\"), join that group with",
                JoinCommand(access, "dialout"), kNewLogin};
    // The group can use the device, but the account is not listed in it.
    if (!access.inGroupAccount)
        return {"Permission denied: " + devicePath + " belongs to the group \"" + access.groupName +
                    "\", and " + you + " are not a member of it.",
                "Add yourself to the group with", JoinCommand(access, access.groupName), kNewLogin};
    // Listed in the account's groups but not carried by this login, so only a new login helps.
    if (!access.inGroupNow)
        return {"Permission denied: " + devicePath + " belongs to the group \"" + access.groupName +
                    "\", which " + you + " joined after this login began.",
                "Log out and back in (or restart the computer): a new group counts from the next "
                "login."};
    // Every group condition holds and access is still refused; only the device's bare facts are
    // given.
    return {"Permission denied: " + devicePath + " (" + access.modeText + ", owner " +
                access.ownerName + ", group " + access.groupName + ").",
            "Ask the administrator why " + you + " may not read and write it."};
}

std::vector<std::string> HeldAdvice(const std::string& devicePath,
                                    const std::optional<ProcessName>& holder) {
    const std::string who =
        holder ? ": " + holder->name + " (process " + std::to_string(holder->pid) + ")" : "";
    return {devicePath + " is in use by another program" + who + ".",
            "Close that program (or let it close the port), then try again."};
}

std::vector<std::string> GoneAdvice(const std::string& devicePath) {
    return {devicePath + " is no longer present (unplugged?).",
            "Plug the device in again and choose its port once it is back in the list."};
}

std::string PortAccessHint(const std::string& devicePath) {
    // Asked every second for every port: the names of users and groups (which may come from the
    // network) are only looked up for a port this user cannot open.
    if (devicePath.empty() || ::access(devicePath.c_str(), R_OK | W_OK) == 0) return {};
    const DeviceAccess access = ExamineDeviceAccess(devicePath);
    // A device gone between the two checks leaves exists false, and an empty text follows.
    if (!access.exists || access.allowed) return {};
    return Joined(DeniedAdvice(devicePath, access), "\n");
}

std::string TPortTrouble::OpenFailed(int comNumber, const std::exception_ptr& failure) {
    std::string path = KnownDevicePath(comNumber);
    // With no known device path the message names the port itself, as "COM3".
    if (path.empty()) path = "COM" + std::to_string(comNumber);
    return OpenFailed(path, failure);
}

std::string TPortTrouble::OpenFailed(const std::string& devicePath,
                                     const std::exception_ptr& failure) {
    // Consecutive failures on one path count up; another path restarts at 1, and after Opened
    // resets to 0 the next failure counts 1.
    inARow_ = devicePath == lastPath_ ? inARow_ + 1 : 1;
    lastPath_ = devicePath;
    std::vector<std::string> lines;
    std::optional<ProcessName> holder;
    const PortFailure kind = PortFailureOf(failure, devicePath);
    switch (kind) {
        case PortFailure::Denied:
            lines = DeniedAdvice(devicePath, ExamineDeviceAccess(devicePath));
            break;
        case PortFailure::Held:
            holder = FindPortHolder(devicePath, procRoot_);
            lines = HeldAdvice(devicePath, holder);
            break;
        case PortFailure::Gone:
            // Returns at once: a vanished device never gets the ModemManager advice below.
            return Joined(GoneAdvice(devicePath), "\r\n");
        case PortFailure::Other:
            lines = {devicePath + ": " + SioExceptionText(failure)};
            break;
    }
    // ModemManager holds a port while it probes it: that is the case for its advice, not a
    // refusal of the permissions or a port held by a program already named.
    const bool heldByModemManager = holder && holder->name == "ModemManager";
    // An unclassified failure, or a held port whose holder could not be found, might be
    // ModemManager probing, but that advice comes only from the second failure in a row.
    const bool mayBeProbing = kind == PortFailure::Other || (kind == PortFailure::Held && !holder);
    // Example: the first Other failure on /dev/ttyUSB0 sets inARow_ to 1 and adds nothing; a
    // second in a row makes it 2, and ModemManagerAdvice's lines are appended when that process
    // runs.
    if (heldByModemManager || (mayBeProbing && inARow_ > 1))
        for (std::string& line : ModemManagerAdvice(devicePath, procRoot_))
            lines.push_back(std::move(line));
    // These lines are joined with "\r\n", while PortAccessHint joins the same kind of advice with
    // "\n".
    return Joined(lines, "\r\n");
}
