/*
 * Runs a program with posix_spawnp: its stdout and stderr go to pipes and its stdin is /dev/null.
 * Both outputs are collected until the program closes them or the limit passes, and on timeout the
 * program is killed. The exit code is recorded only when the program exits normally.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // O_CLOEXEC closes these descriptors in the child at exec; the copies dup2'd onto 1 and 2
        // do not carry the flag and stay open.
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        read = fds[0];
        write = fds[1];
    }
};

// Reads both outputs until the program has closed them or the time is up.
bool Drain(Pipe& out, Pipe& err, ProgramRun& run, std::chrono::steady_clock::time_point end) {
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    // `open` counts the pipes not yet at end of file.
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // A poll error such as EINTR retries until the deadline.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // At end of file or on an error, a negative fd makes poll ignore this slot from
                // now on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    Pipe out;
    Pipe err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The program name is searched for in PATH.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out.write);
    ::close(err.write);
    ProgramRun run;
    if (spawned != 0) {
        run.err = "cannot start " + arguments.front();
    } else {
        // waitpid follows the kill as well, so the child is reaped either way.
        if (!Drain(out, err, run, std::chrono::steady_clock::now() + limit)) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // When a signal ended the program, run.status keeps its default.
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    ::close(out.read);
    ::close(err.read);
    return run;
}
