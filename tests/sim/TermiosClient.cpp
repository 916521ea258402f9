/*
 * Opens a serial-style device as a raw, non-blocking 9600-baud line, and gives it writes and reads
 * that wait with a time limit by polling through WaitUntil. ReadUntil collects bytes until they
 * end with a given marker or the line hangs up. Drain repeats ReadUntil until a quiet period
 * brings nothing. Available asks the kernel how many bytes are waiting. The hungUp_ flag is set by
 * ReadUntil, stays set, and also ends Drain.
 */
#include "TermiosClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/SystemErrorText.h"
#include "support/WaitUntil.h"

TermiosClient::TermiosClient(const std::string& path, bool discardOldInput) {
    // O_NONBLOCK makes each read and write return at once, so the WaitUntil loops below do the
    // waiting; O_NOCTTY keeps the device from becoming the controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open " + path + ": " + SystemErrorText(errno));
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B9600);
    settings.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both zero, a read returns what is queued, possibly nothing, without
    // blocking.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &settings);
    // Drops input and output queued before this open, so the first read sees only new bytes.
    if (discardOldInput) ::tcflush(fd_, TCIOFLUSH);
}

TermiosClient::~TermiosClient() {
    if (fd_ >= 0) ::close(fd_);
}

void TermiosClient::Write(const std::string& bytes) {
    std::size_t done = 0;
    // Each check writes the part still unsent, and a partial write moves `done` on; EAGAIN and
    // EINTR just mean trying again on the next check, while any other error throws out of
    // WaitUntil.
    const bool written = WaitUntil([&] {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("write: " + SystemErrorText(errno));
        return done == bytes.size();
    });
    // WaitUntil returned false: the limit passed before every byte was accepted.
    if (!written) throw std::runtime_error("write: the line stayed full");
}

std::size_t TermiosClient::Available() const {
    int count = 0;
    // A failed ioctl or a zero count both give 0.
    return ::ioctl(fd_, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::size_t TermiosClient::Drain(std::chrono::milliseconds quiet) {
    std::size_t total = 0;
    for (;;) {
        // The marker is not expected in the data, so each call collects for the full `quiet` time;
        // a round that brings nothing, or a hang-up, ends the loop.
        const std::size_t got = ReadUntil("\x01never\x01", quiet).size();
        if (got == 0 || hungUp_) return total;
        total += got;
    }
}

std::string TermiosClient::ReadUntil(const std::string& end, std::chrono::milliseconds limit) {
    std::string text;
    WaitUntil(
        [&] {
            // A raw line reads 0 bytes when nothing is there; only poll tells a hang-up apart.
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 0);
            char buffer[256];
            // Read only when poll reported data; otherwise n stays 0 so an empty line is not taken
            // for a hang-up.
            const ssize_t n = (p.revents & POLLIN) ? ::read(fd_, buffer, sizeof buffer) : 0;
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            } else if ((p.revents & (POLLHUP | POLLERR)) || n < 0) {
                hungUp_ = true;  // the master side has gone
            }
            return hungUp_ || text.ends_with(end);
        },
        limit);
    return text;
}
