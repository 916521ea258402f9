/*
 * A background thread measures how long tasks posted to the Qt main thread wait before they run,
 * and keeps the longest wait in longestMs_. pendingSinceMs_ holds the time a probe was posted, or
 * -1 when none is queued, so only one probe is outstanding at a time. ResidentMiB reads the
 * process's resident memory from /proc.
 */
#include "support/GuiWatchdog.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <fstream>

namespace {

void Raise(std::atomic<long long>& longest, long long value) {
    long long seen = longest;
    // A failed compare_exchange reloads `seen`, so the loop retries only while `value` still
    // exceeds the stored maximum.
    while (value > seen && !longest.compare_exchange_weak(seen, value)) {
    }
}

}  // namespace

long long GuiWatchdog::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

GuiWatchdog::GuiWatchdog() {
    thread_ = std::thread([this] {
        while (!stop_) {
            const long long pending = pendingSinceMs_;
            // While the probe is still queued, the growing wait is recorded every round, so a main
            // thread that never returns still shows up.
            if (pending >= 0) {
                Raise(longestMs_, NowMs() - pending);
            } else {
                const long long posted = NowMs();
                pendingSinceMs_ = posted;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, posted] {
                        Raise(longestMs_, NowMs() - posted);
                        // Clearing only after recording lets the thread post the next probe.
                        pendingSinceMs_ = -1;
                    },
                    Qt::QueuedConnection);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

GuiWatchdog::~GuiWatchdog() {
    stop_ = true;
    // The destructor's wait for processEvents only ends once the queued probe has run and reset
    // pendingSinceMs_ to -1.
    thread_.join();
    // A task still queued would run after this object has gone.
    while (pendingSinceMs_ >= 0) QCoreApplication::processEvents();
}

std::chrono::milliseconds GuiWatchdog::LongestWait() const {
    return std::chrono::milliseconds(longestMs_.load());
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    // The second statm field is resident pages; for example, 2560 pages of 4096 bytes give 10.0
    // MiB.
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}
