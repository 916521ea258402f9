/*
 * Records changes per instrument folder. SaveSnapshot writes the chosen lists into a fresh
 * time-named folder under snapshots, AppendChangeLog appends CSV rows to changes.csv, and UserName
 * names who made the change. Failures raise EInOutError carrying the system's error text, and a
 * failed snapshot leaves no folder behind.
 */
#include "cli/Snapshot.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/EInOutError.h"
#include "base/SystemErrorText.h"
#include "cli/ListFiles.h"
#include "lists/ListCsv.h"
#include "lists/ListFileIO.h"

namespace cli {
namespace {

// Formats the time as local time; the formats used here fit in 64 bytes.
std::string TimeText(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string WithoutPadding(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
    std::size_t done = 0;
    // write may write fewer bytes than asked, so the loop continues from where it stopped. EINTR
    // is retried, and a zero result counts as EIO. The descriptor is closed before throwing, so
    // callers need not close it.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw EInOutError(path + ": " + SystemErrorText(error), error);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string SaveSnapshot(const std::string& instrumentFolder, std::time_t when,
                         const std::vector<int>& lists,
                         const std::vector<std::vector<std::string>>& entries) {
    const std::string base =
        AsFolder(instrumentFolder) + "snapshots/" + TimeText(when, "%Y-%m-%d_%H-%M-%S");
    if (!lists::ForceDirectories(AsFolder(instrumentFolder) + "snapshots"))
        throw EInOutError("cannot create " + AsFolder(instrumentFolder) + "snapshots", EIO);
    // A folder of its own, never one an earlier snapshot of the same second holds.
    std::string folder = base;
    // mkdir is used here because an EEXIST error is what moves on to the next name: base, then
    // base-2, base-3 and so on. The loop gives up after n passes 1000 or on any other error.
    for (int n = 2; ::mkdir(folder.c_str(), 0777) != 0; ++n) {
        if (errno != EEXIST || n > 1000)
            throw EInOutError("cannot create " + folder + ": " + SystemErrorText(errno), errno);
        folder = base + "-" + std::to_string(n);
    }
    try {
        for (const int list : lists)
            WriteList(folder, list, entries.at(static_cast<std::size_t>(list)));
    } catch (...) {
        // Half a snapshot would pass for something to restore from: none at all.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw;
    }
    return AsFolder(folder);
}

void AppendChangeLog(const std::string& instrumentFolder, std::time_t when,
                     const std::string& instrument, const std::vector<ChangeRecord>& changes) {
    if (changes.empty()) return;
    const std::string path = AsFolder(instrumentFolder) + "changes.csv";
    if (!lists::ForceDirectories(instrumentFolder))
        throw EInOutError("cannot create " + instrumentFolder, EIO);
    // O_APPEND puts each write at the end of the file, even with another program appending at the
    // same time.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw EInOutError(path + ": " + SystemErrorText(errno), errno);
    struct stat status {};
    std::string rows;
    // The header is written only when the file is empty on opening; if fstat fails, no header is
    // written.
    if (::fstat(fd, &status) == 0 && status.st_size == 0)
        rows = "time,user,instrument,list,entry,old text,new text\r\n";
    const std::string time = TimeText(when, "%Y-%m-%d %H:%M:%S");
    const std::string user = lists::CsvField(UserName());
    for (const ChangeRecord& change : changes)
        rows += time + ',' + user + ',' + lists::CsvField(instrument) + ',' +
                ListName(change.list) + ',' + std::to_string(change.entry + 1) + ',' +
                lists::CsvField(WithoutPadding(change.oldText)) + ',' +
                lists::CsvField(WithoutPadding(change.newText)) + "\r\n";
    // One write of whole rows: two programs appending at once never interleave inside a row.
    WriteAll(fd, rows, path);
    // An error on close is reported too, since delayed write errors can show up there.
    if (::close(fd) != 0) throw EInOutError(path + ": " + SystemErrorText(errno), errno);
}

std::string UserName() {
    // Uses the password entry for the real user ID first, then USER or LOGNAME when it is
    // non-empty, and the numeric user ID as the last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return std::to_string(::getuid());
}

}  // namespace cli
