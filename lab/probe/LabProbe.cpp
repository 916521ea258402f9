// rostermate-lab-probe: what the driver lab asks of a serial device inside its virtual machine,
// through the serial library as the programs use it, or through the system calls it checks.
//   ports                  every port of the COM list: "COM<n> <device>"
//   termios DEVICE         whether DEVICE is in raw mode now (as another program holds it)
//   open-raw COM           opens COM at 9600 8N1 through the dispatcher alone (no com port
//                          component, whose flow settings rewrite the line anyway) and tells
//                          whether the device is in raw mode while it is held
//   modem-loop COM         8250 loopback: RTS and DTR changes come back as CTS and DSR events
//   hold COM SECONDS [lost] holds the port open and idle; with `lost`, a line-error trigger
//                          watches for the device to go and says when it is reported
// One line of result per check; exit status 0 when every check of the command passed.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "serial/dispatch/SioComPortTable.h"
#include "serial/dispatch/SioMessageLoop.h"
#include "serial/dispatch/SioMessages.h"
#include "serial/port/SioPort.h"
#include "serial/posix/SioPosixDispatcher.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The modem-control bit of a UART's internal loopback (Linux's TIOCM_LOOP, which the C library's
// headers leave out).
constexpr int kLoopback = 0x8000;

// Delivers the port's events until `done` or `limit`; false when the limit came first.
bool PumpUntil(TSioComPort& port, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left <= 0ms) return false;
        auto* loop = dynamic_cast<TSioMessageLoop*>(port.NotifyWindow());
        if (loop == nullptr) return false;
        loop->WaitAndPumpOne(left);
    }
    return true;
}

int Ports() {
    for (const TSioSerialCommEntry& entry : SerialCommEntries())
        std::printf("COM%d %s\n", entry.ComNumber, entry.DevicePath.c_str());
    return 0;
}

int Termios(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) {
        std::printf("termios %s: cannot read the settings\n", device.c_str());
        return 1;
    }
    ::close(fd);
    struct Flag {
        tcflag_t termios::*field;
        tcflag_t bit;
        const char* name;
    };
    const Flag cooked[] = {
        {&termios::c_lflag, ICANON, "ICANON"}, {&termios::c_lflag, ECHO, "ECHO"},
        {&termios::c_lflag, ISIG, "ISIG"},     {&termios::c_lflag, IEXTEN, "IEXTEN"},
        {&termios::c_iflag, ICRNL, "ICRNL"},   {&termios::c_iflag, IXON, "IXON"},
        {&termios::c_iflag, ISTRIP, "ISTRIP"}, {&termios::c_oflag, OPOST, "OPOST"},
    };
    std::string found;
    for (const Flag& flag : cooked)
        if (t.*flag.field & flag.bit) found += std::string(" ") + flag.name;
    if (t.c_cc[VMIN] != 0) found += " VMIN=" + std::to_string(t.c_cc[VMIN]);
    std::printf("termios %s: %s\n", device.c_str(),
                found.empty() ? "raw" : ("cooked:" + found).c_str());
    return found.empty() ? 0 : 1;
}

int OpenRaw(int com) {
    const std::string device = ComDevicePath(com);
    TSioPosixDispatcher dispatcher;
    const std::int32_t result = dispatcher.OpenPort(device, 9600, sio::NoParity, 8, 1, 4096, 4096,
                                                    sio::LineOptDtr | sio::LineOptRts);
    if (result != 0) {
        std::printf("open-raw COM%d: open failed (%d)\n", com, result);
        return 1;
    }
    const int status = Termios(device);
    dispatcher.ClosePort();
    return status;
}

int ModemLoop(int com) {
    const std::string device = ComDevicePath(com);
    // The UART's loopback joins RTS to CTS and DTR to DSR inside the chip; a descriptor of its
    // own keeps it on while the library has the port.
    const int loopFd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int loop = kLoopback;
    if (loopFd < 0 || ::ioctl(loopFd, TIOCMBIS, &loop) != 0) {
        std::printf("modem-loop COM%d: loopback cannot be set on %s\n", com, device.c_str());
        return 1;
    }
    TSioComPort port;
    port.SetComNumber(static_cast<std::uint16_t>(com));
    int events = 0;
    port.OnTriggerModemStatus = [&](TSioPort) { ++events; };
    port.SetOpen(true);
    const std::uint16_t trigger = port.NewStatusTrigger(sio::StatusModem);
    int failures = 0;
    struct Step {
        const char* name;
        std::function<void(bool)> drive;
        std::function<bool()> state;
    };
    const Step steps[] = {
        {"RTS->CTS", [&](bool on) { port.SetRTS(on); }, [&] { return port.CtsState(); }},
        {"DTR->DSR", [&](bool on) { port.SetDTR(on); }, [&] { return port.DsrState(); }},
    };
    for (const Step& step : steps) {
        for (const bool on : {false, true}) {
            // Fires once either line differs from what it is now.
            port.ArmStatusTrigger(trigger, sio::ModemCts | sio::ModemDsr, true);
            const int before = events;
            const auto start = Clock::now();
            step.drive(on);
            const bool seen = PumpUntil(
                port, [&] { return events > before && step.state() == on; }, 3s);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            std::printf("modem-loop COM%d %s %s: %s after %lld ms\n", com, step.name,
                        on ? "on" : "off", seen ? "event" : "NO EVENT",
                        static_cast<long long>(ms.count()));
            failures += seen ? 0 : 1;
        }
    }
    port.SetOpen(false);
    ::ioctl(loopFd, TIOCMBIC, &loop);
    ::close(loopFd);
    return failures == 0 ? 0 : 1;
}

int Hold(int com, int seconds, bool watchLoss) {
    TSioComPort port;
    port.SetComNumber(static_cast<std::uint16_t>(com));
    const auto start = Clock::now();
    long long lostAfterMs = -1;
    // A vanished device is reported as a line error that stays until the port closes.
    port.OnTriggerLineError = [&](TSioPort, std::uint16_t, bool) {
        if (lostAfterMs < 0 && port.Dispatcher() && port.Dispatcher()->DeviceLostError() != 0) {
            lostAfterMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            std::printf("hold COM%d: device lost (reported)\n", com);
            std::fflush(stdout);
        }
    };
    port.SetOpen(true);
    if (watchLoss)
        port.ArmStatusTrigger(port.NewStatusTrigger(sio::StatusLine), sio::LineOptionDeviceLost,
                              true);
    std::printf("hold COM%d: open\n", com);
    std::fflush(stdout);
    PumpUntil(
        port, [] { return false; }, std::chrono::seconds(seconds));
    const bool lost = port.Dispatcher() && port.Dispatcher()->DeviceLostError() != 0;
    std::printf("hold COM%d: %s\n", com, lost ? "device lost" : "device present");
    port.SetOpen(false);
    return 0;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: rostermate-lab-probe ports | termios DEVICE | open-raw COM | modem-loop COM | "
        "hold COM SECONDS [lost]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && args[0] == "ports") return Ports();
        if (args.size() == 2 && args[0] == "termios") return Termios(args[1]);
        if (args.size() == 2 && args[0] == "open-raw") return OpenRaw(std::atoi(args[1].c_str()));
        if (args.size() == 2 && args[0] == "modem-loop")
            return ModemLoop(std::atoi(args[1].c_str()));
        if ((args.size() == 3 || (args.size() == 4 && args[3] == "lost")) && args[0] == "hold")
            return Hold(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), args.size() == 4);
    } catch (const std::exception& error) {
        std::printf("%s: %s\n", args[0].c_str(), error.what());
        return 1;
    }
    return Usage();
}
