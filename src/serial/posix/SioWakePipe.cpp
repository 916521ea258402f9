/*
 * A non-blocking self-pipe. Wake writes one byte so that anything watching the read end sees it
 * become readable, and Drain empties the pipe again.
 */
#include "serial/posix/SioWakePipe.h"

#include <fcntl.h>
#include <unistd.h>

TSioWakePipe::~TSioWakePipe() {
    Close();
}

bool TSioWakePipe::Create() {
    // Any earlier pipe is closed first, so a second Create does not leave the old ends open.
    Close();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_ = ends[0];
    write_ = ends[1];
    return true;
}

void TSioWakePipe::Close() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
    read_ = write_ = -1;
}

void TSioWakePipe::Wake() const {
    if (write_ < 0) return;
    const char byte = 1;
    // A full pipe already holds a pending wake.
    [[maybe_unused]] const ssize_t ignored = ::write(write_, &byte, 1);
}

void TSioWakePipe::Drain() const {
    if (read_ < 0) return;
    char bytes[64];
    // On the non-blocking read end, an empty pipe makes read fail, which ends the loop.
    while (::read(read_, bytes, sizeof bytes) > 0) {
    }
}
