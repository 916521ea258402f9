// rostermate-cli against simulated instruments at the real line speed (9600 baud, 10 ms
// turnaround), each published as a COM port in a private port folder, the program run as a
// child process the way a script runs it:
//
//   one:    "read" of all six lists of one instrument, from the program's start to its end,
//           against the floor the frames on the wire allow at the window's pacing (WireFloor:
//           connecting, the 100 ms tick that starts the job, then every exchange);
//   eight:  the same read of eight instruments at once, against the one alone measured in the
//           same run, and the program's CPU time (user + system) as a share of one core per
//           instrument.
//
// Usage: cli_fleet_bench [--rounds N]   (default 3; each round takes about 35 s)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "WireFloor.h"
#include "support/ScopedEnv.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr sim::LineTiming kLine{9600, std::chrono::milliseconds(10)};
constexpr int kFleet = 8;
constexpr int kFirstCom = 20;
constexpr double kFloorTarget = 1.05;
constexpr double kFleetTarget = 1.10;
constexpr double kCpuTargetPercent = 2.0;

struct Run {
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0;  // the program's own, user + system
};

// Runs the program to its end; its output goes nowhere.
Run RunCli(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Run run;
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run Read(const std::vector<int>& ports, const std::string& dir) {
    std::vector<std::string> arguments = {ROSTERMATE_CLI, "read", "--quiet", "--dir", dir};
    for (const int port : ports) {
        arguments.push_back("--port");
        arguments.push_back(std::to_string(port));
    }
    return RunCli(arguments);
}

// The shorter wall time and the smaller CPU time of two runs.
Run Best(const Run& best, const Run& now, bool first) {
    if (first) return now;
    return {true, std::min(best.wallMs, now.wallMs), std::min(best.cpuMs, now.cpuMs)};
}

std::string LoadAverage() {
    double load[3] = {};
    if (::getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

double ReadFloorMs() {
    const WireFloor floor(kLine);
    double ms = floor.ConnectMs() + WireFloor::kStartTickMs;
    for (int page = 0; page < 6; ++page) ms += floor.TransferMs(page, false);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds =
        argc > 2 && std::string(argv[1]) == "--rounds" ? std::max(1, std::atoi(argv[2])) : 3;
    TempDir ports, sysfs, work;
    ScopedEnv portsEnv("ROSTERMATE_PORTS", ports.Path());
    ScopedEnv sysfsEnv("ROSTERMATE_SYSFS", sysfs.Path());
    std::vector<std::unique_ptr<SimulatedInstrument>> instruments;
    std::vector<int> fleet;
    for (int i = 0; i < kFleet; ++i) {
        SimulatedInstrument::Settings settings;
        settings.timing = kLine;
        settings.cookedLine = true;
        char serial[6];
        std::snprintf(serial, sizeof serial, "A%04d", 1001 + i);
        settings.identity.serial = serial;
        instruments.push_back(std::make_unique<SimulatedInstrument>(settings));
        std::filesystem::create_symlink(instruments.back()->DevicePath(),
                                        ports.Path() + "/COM" + std::to_string(kFirstCom + i));
        fleet.push_back(kFirstCom + i);
    }

    // The machine may be busy with other work: one alone and eight at once take turns, and the
    // best of the rounds counts for each (other work only ever adds time).
    const double floorMs = ReadFloorMs();
    Run one, eight;
    for (int round = 0; round < rounds; ++round) {
        const std::string folder = work.Path() + "/" + std::to_string(round);
        const Run oneNow = Read({kFirstCom}, folder + "/one");
        const Run eightNow = Read(fleet, folder + "/eight");
        if (!oneNow.ok || !eightNow.ok) {
            std::printf("a read failed (one: %s, eight: %s)\n", oneNow.ok ? "ok" : "failed",
                        eightNow.ok ? "ok" : "failed");
            return 1;
        }
        one = Best(one, oneNow, round == 0);
        eight = Best(eight, eightNow, round == 0);
    }
    std::printf("best of %d rounds, load average %s\n", rounds, LoadAverage().c_str());
    std::printf(
        "one instrument, six lists  %9.1f ms   wire floor %9.1f ms   ratio %.3f   target <= %.2f\n",
        one.wallMs, floorMs, one.wallMs / floorMs, kFloorTarget);
    std::printf(
        "eight at once              %9.1f ms   one alone  %9.1f ms   ratio %.3f   target <= %.2f\n",
        eight.wallMs, one.wallMs, eight.wallMs / one.wallMs, kFleetTarget);
    const double cpuPercent = eight.cpuMs / eight.wallMs * 100 / kFleet;
    std::printf(
        "program CPU, eight at once %9.1f ms   per instrument %.2f %% of a core   "
        "(one alone %.2f %%)   target <= %.1f %%\n",
        eight.cpuMs, cpuPercent, one.cpuMs / one.wallMs * 100, kCpuTargetPercent);
    return 0;
}
