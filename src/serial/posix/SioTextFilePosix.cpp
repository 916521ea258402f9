/*
 * POSIX file operations for the trace text file. The descriptor is kept in file_, and each failing
 * call becomes a result through IoResultFromErrno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "serial/errors/SioIoResult.h"
#include "serial/trace/SioTextFile.h"

std::int32_t TSioTextFile::OpenFile(const std::string& path, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return IoResultFromErrno(errno);
    file_ = fd;
    return 0;
}

std::int64_t TSioTextFile::WriteSome(const char* data, std::size_t size) {
    const ssize_t n = ::write(static_cast<int>(file_), data, size);
    if (n > 0) return n;
    // A write that accepts no bytes is reported as an I/O error.
    if (n == 0) return IoResultFromErrno(EIO);
    // An interrupted write gives 0, so the caller can try again.
    return errno == EINTR ? 0 : IoResultFromErrno(errno);
}

std::int32_t TSioTextFile::CloseFile() {
    // A close interrupted by a signal counts as success.
    return ::close(static_cast<int>(file_)) != 0 && errno != EINTR ? IoResultFromErrno(errno) : 0;
}
