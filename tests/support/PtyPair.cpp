/*
 * Opens a pseudo-terminal master, records the slave's path, makes the line raw on request, and
 * sets the master non-blocking. Write loops until every byte is accepted, using poll to wait for
 * room. Read polls until it has `count` bytes or the deadline passes. ReadUntilQuiet repeats Read
 * until one round brings nothing.
 */
#include "support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "base/SystemErrorText.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SystemErrorText(errno));
}

}  // namespace

PtyPair::PtyPair(PtySlave slave) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) Fail("posix_openpt");
    // The slave can only be opened once grantpt and unlockpt have succeeded on the master.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("unlockpt");
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname_r");
    slavePath_ = name;
    // The master's settings are the slave's: raw, it carries bytes untouched in both directions.
    termios settings{};
    if (slave == PtySlave::Raw && tcgetattr(master_, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(master_, TCSANOW, &settings);
    }
    // Non-blocking, so Write and Read never hang in the system call; both do their waiting in
    // poll.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    // Setting -1 makes a second call, or the destructor after a call, do nothing.
    master_ = -1;
}

void PtyPair::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Waits up to 100 ms for room, then the loop tries the write again.
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            Fail("write to pseudo-terminal master");
        }
    }
}

std::string PtyPair::Read(std::size_t count, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::string result;
    while (result.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{master_, POLLIN, 0};
        // A poll timeout or error goes back to the deadline check.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        // Capped at the bytes still wanted, so the result never exceeds `count`.
        const std::size_t want = std::min(sizeof buffer, count - result.size());
        const ssize_t n = ::read(master_, buffer, want);
        if (n > 0) {
            result.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;  // slave closed (EIO): nothing more can arrive
        }
    }
    return result;
}

std::string PtyPair::ReadUntilQuiet(std::chrono::milliseconds quiet) {
    std::string result;
    for (;;) {
        // Each round waits up to `quiet` for as many as 4096 bytes; for example, with 50 ms, the
        // first round that brings nothing returns everything gathered so far.
        std::string more = Read(4096, quiet);
        if (more.empty()) return result;
        result += more;
    }
}
