#include "cli/FleetLoop.h"

#include <algorithm>

#include "cli/InstrumentSession.h"
#include "serial/dispatch/SioMessageLoop.h"
#include "serial/port/SioPortHooks.h"

namespace cli {
namespace {

// Longest sleep with no deadline at all; only a safety net, every running session has one.
constexpr std::chrono::milliseconds kLongestSleep{1000};

}  // namespace

FleetLoop::FleetLoop() {
    SetSioNotifierFactory([this](TSioWindowProc procedure) {
        return std::unique_ptr<TSioNotifier>(
            std::make_unique<TSioMessageLoop>(std::move(procedure), [this] { wake_.Set(); }));
    });
}

FleetLoop::~FleetLoop() {
    SetSioNotifierFactory({});
}

void FleetLoop::Run(const std::vector<InstrumentSession*>& sessions,
                    const std::function<void()>& idle) {
    using Clock = InstrumentSession::Clock;
    for (;;) {
        // Every port's events first, then whatever has come due.
        while (TSioNotifier::PumpCallingThread()) {
        }
        const Clock::time_point now = Clock::now();
        for (InstrumentSession* session : sessions) session->Service(now);
        if (idle) idle();
        if (std::all_of(sessions.begin(), sessions.end(),
                        [](const InstrumentSession* s) { return s->Finished(); }))
            break;
        Clock::time_point next = Clock::now() + kLongestSleep;
        for (const InstrumentSession* session : sessions)
            if (const auto deadline = session->Deadline()) next = std::min(next, *deadline);
        const auto left = next - Clock::now();
        if (left <= Clock::duration::zero()) continue;
        // Rounded up: waking a little early would only mean a second, empty round.
        wake_.WaitFor(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    // Each session closed its port in its last Service; what the closing posted is delivered.
    while (TSioNotifier::PumpCallingThread()) {
    }
}

}  // namespace cli
