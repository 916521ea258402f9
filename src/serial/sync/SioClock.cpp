/*
 * A steady-clock implementation of TSioClock, shared through SystemClock. The default WaitFor
 * waits on the event for that many real milliseconds.
 */
#include "serial/sync/SioClock.h"

#include <chrono>
#include <thread>

#include "serial/sync/SyncEvent.h"

bool TSioClock::WaitFor(SyncEvent& event, std::uint32_t ms) {
    return event.WaitFor(std::chrono::milliseconds(ms));
}

namespace {

class TSteadyClock final : public TSioClock {
  public:
    std::uint32_t NowMs() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // Truncating to 32 bits makes the count wrap about every 49.7 days.
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    void SleepMs(std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

TSioClock& SystemClock() {
    // Built once, on the first call, and then shared by every caller.
    static TSteadyClock clock;
    return clock;
}

namespace sio {
std::uint32_t MsClock() {
    return SystemClock().NowMs();
}
}  // namespace sio
