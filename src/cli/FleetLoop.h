#pragma once

#include <functional>
#include <vector>

#include "serial/sync/SyncEvent.h"

namespace cli {

class InstrumentSession;

// The one event loop that serves every port: the ports' events reach this thread through one
// wake-up, and the loop sleeps until the next of them or the earliest timer deadline of all the
// sessions, whichever comes first. N instruments take the time of one, and nothing spins.
//
// While it exists, every port opened on this thread delivers its events here; sessions are
// started after it is made.
class FleetLoop {
  public:
    FleetLoop();
    ~FleetLoop();
    FleetLoop(const FleetLoop&) = delete;
    FleetLoop& operator=(const FleetLoop&) = delete;

    // Serves the sessions until every one has finished; `idle` runs after each round (the
    // progress display).
    void Run(const std::vector<InstrumentSession*>& sessions,
             const std::function<void()>& idle = {});

  private:
    SyncEvent wake_;
};

}  // namespace cli
