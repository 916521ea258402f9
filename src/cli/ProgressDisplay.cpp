/*
 * Shows one status line per session on standard error and rewrites them in place with ANSI
 * escapes: the cursor moves up over the lines drawn last time before the new ones are printed.
 * Update throttles redraws and skips output identical to the last. Clear, which the destructor
 * also calls, erases the block so later output starts where it began.
 */
#include "cli/ProgressDisplay.h"

#include <cstdio>

#include "cli/InstrumentSession.h"
#include "cli/ListFiles.h"

namespace cli {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};

}  // namespace

ProgressDisplay::ProgressDisplay(bool enabled) : enabled_(enabled) {}

ProgressDisplay::~ProgressDisplay() {
    Clear();
}

std::string ProgressDisplay::LineOf(const InstrumentSession& session) {
    using State = InstrumentSession::State;
    std::string line = "COM" + std::to_string(session.Com());
    // The port is padded to 7 characters so the serial numbers line up; for example, "COM3"
    // becomes "COM3" followed by three spaces.
    line.resize(7, ' ');
    line += session.Serial().empty() ? "?????" : session.Serial();
    line += "  ";
    switch (session.CurrentState()) {
        case State::Idle:
        case State::Dongle:
            return line + "calling through the dongle";
        case State::Connecting:
            return line + "identifying";
        case State::Transferring: {
            const int list = session.CurrentList();
            line += std::string(session.Writing() ? "writing " : "reading ") +
                    (list >= 0 && list < 6 ? ListName(list) : std::string("lists"));
            return line + "  " + std::to_string(session.EntriesDone()) + "/" +
                   std::to_string(session.EntriesTotal());
        }
        case State::Identified:
        case State::HangingUp:
            return line + "finishing";
        case State::Done:
            return line + "done";
        case State::Failed:
            return line + "failed";
    }
    return line;
}

void ProgressDisplay::Update(const std::vector<InstrumentSession*>& sessions) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // The throttle applies only after a first draw, so the first draw is immediate.
    if (drawn_ > 0 && now - last_ < kRedrawEvery) return;
    last_ = now;
    std::string lines;
    // Each line starts with CR and erase-to-end-of-line, so a shorter text leaves no remains of
    // the old one.
    for (const InstrumentSession* session : sessions) lines += "\r\033[K" + LineOf(*session) + "\n";
    if (drawn_ > 0 && lines == shown_) return;
    shown_ = lines;
    std::string out;
    // The cursor moves up by the count of lines drawn last time, and drawn_ then takes the new
    // count.
    if (drawn_ > 0) out += "\033[" + std::to_string(drawn_) + "A";
    out += lines;
    drawn_ = static_cast<int>(sessions.size());
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

void ProgressDisplay::Clear() {
    if (!enabled_ || drawn_ == 0) return;
    // Moves up over the drawn lines and erases to the end of the screen.
    std::fprintf(stderr, "\033[%dA\r\033[J", drawn_);
    std::fflush(stderr);
    drawn_ = 0;
}

}  // namespace cli
