#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace cli {

class InstrumentSession;

// One line per instrument on standard error, redrawn in place while the work goes on: port,
// serial number, the list being moved and its entries done out of the total. Only on a
// terminal, and never with --quiet.
class ProgressDisplay {
  public:
    explicit ProgressDisplay(bool enabled);
    ~ProgressDisplay();

    // Redraws at most ten times a second.
    void Update(const std::vector<InstrumentSession*>& sessions);
    // Takes the lines away, before the summaries are printed.
    void Clear();

    static std::string LineOf(const InstrumentSession& session);

  private:
    bool enabled_;
    int drawn_ = 0;
    std::string shown_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace cli
