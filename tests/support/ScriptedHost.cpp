/*
 * Simulates a ConversationHost as discrete events in hand-moved time. pending_ holds byte
 * transfers in both directions with the time each completes. RunNext picks the earliest of: a
 * timer tick, a pending transfer, or the peer's own due time. It runs that event and moves now_
 * forward. Advance and RunUntil call RunNext repeatedly, and a device reply is scheduled back
 * through Schedule.
 */
#include "support/ScriptedHost.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "base/EInOutError.h"

namespace {

constexpr std::chrono::milliseconds kTurnaround{10};  // before the device answers a command

// 9600 baud, ten bits a character.
std::chrono::microseconds WireTime(std::size_t bytes) {
    // For example, a 10-byte frame takes 10 × 10,000,000 / 9600 = 10416 µs on the wire.
    return std::chrono::microseconds(static_cast<long long>(bytes) * 10'000'000 / 9600);
}

}  // namespace

ScriptedHost::ScriptedHost(sim::SimPeer& peer) : peer_(peer), start_(Clock::now()), now_(start_) {
    // One Cells view per list; each view indexes `lists`, so rows a test puts there later are
    // seen.
    for (std::size_t list = 0; list < lists.size(); ++list) cells_.emplace_back(*this, list);
}

ListCells* ScriptedHost::List(int list) {
    // An index out of range gives nullptr.
    if (list < 0 || list >= static_cast<int>(cells_.size())) return nullptr;
    return &cells_[static_cast<std::size_t>(list)];
}

void ScriptedHost::StartTimer() {
    // A timer that is already running keeps its due time.
    if (timerActive_) return;
    timerActive_ = true;
    timerDue_ = now_ + Ms(interval_);
}

void ScriptedHost::SetTimerInterval(int ms) {
    interval_ = ms;
    // A new interval reschedules from now, but only if the timer is running.
    if (timerActive_) timerDue_ = now_ + Ms(interval_);
}

void ScriptedHost::FlushInput() {
    // The bytes of the data event being handled stay its own, as the serial library keeps them;
    // nothing else has arrived unannounced.
}

void ScriptedHost::WriteFrame(const std::string& frame) {
    if (failWrites) throw EInOutError("The device is no longer present", ENODEV);
    written.push_back({Elapsed(), frame});
    // The frame reaches the device only after its wire time.
    pending_.push_back({now_ + WireTime(frame.size()), frame, true});
}

char ScriptedHost::ReadChar() {
    if (notified_.empty()) throw std::runtime_error("nothing to read");
    const char c = notified_.front();
    // Each call consumes one byte of the current data event.
    notified_.erase(notified_.begin());
    return c;
}

void ScriptedHost::Arrive(const std::string& bytes) {
    arrivals.push_back(Elapsed());
    // The bytes can be read through ReadChar only during DataAvailable; any the engine leaves
    // unread are dropped afterwards.
    notified_ = bytes;
    if (conversation_ != nullptr) conversation_->DataAvailable(static_cast<std::uint16_t>(bytes.size()));
    notified_.clear();
}

// What the device puts on the line from `at` on: each burst takes its time on the wire.
void ScriptedHost::Schedule(const std::vector<sim::Output>& outputs, Clock::time_point at) {
    for (const sim::Output& output : outputs)
        for (const sim::Burst& burst : output.bursts) {
            // Pauses and wire times accumulate, so bursts follow one another; a burst with no
            // bytes still adds its pause.
            at += burst.pause + WireTime(burst.bytes.size());
            if (!burst.bytes.empty()) pending_.push_back({at, burst.bytes, false});
        }
}

// Runs the earliest event due by `until`; false when there is none.
bool ScriptedHost::RunNext(Clock::time_point until) {
    auto next = std::min_element(pending_.begin(), pending_.end(),
                                 [](const Pending& a, const Pending& b) { return a.at < b.at; });
    std::optional<Clock::time_point> deviceDue = peer_.NextDue();
    // Starting past `until` makes "no event at all" end with a false return.
    Clock::time_point earliest = until + Ms(1);
    if (next != pending_.end()) earliest = next->at;
    if (deviceDue && *deviceDue < earliest) earliest = *deviceDue;
    // With `<=`, a tick wins a tie with a transfer or a device due time.
    const bool tickFirst = timerActive_ && timerDue_ <= earliest;
    if (tickFirst) earliest = timerDue_;
    if (earliest > until) return false;
    // max keeps time from running backwards when an event was due earlier.
    now_ = std::max(now_, earliest);
    if (tickFirst) {
        timerDue_ = now_ + Ms(interval_);
        if (conversation_ != nullptr) conversation_->Tick();
        return true;
    }
    // The earliest transfer may not be the winner when the device's own due time is earlier.
    if (next != pending_.end() && next->at == earliest) {
        const Pending event = *next;
        pending_.erase(next);
        if (event.toDevice)
            Schedule(peer_.Receive(event.bytes, now_), now_ + kTurnaround);
        else
            Arrive(event.bytes);
        return true;
    }
    // Reached only when the peer's own due time came first.
    Schedule(peer_.Due(now_), now_);
    return true;
}

void ScriptedHost::Advance(Ms span) {
    const Clock::time_point until = now_ + span;
    while (RunNext(until)) {
    }
    // Time ends exactly at `until`, even if the last event came earlier.
    now_ = until;
}

bool ScriptedHost::RunUntil(const std::function<bool()>& done, Ms limit) {
    const Clock::time_point until = now_ + limit;
    while (!done()) {
        if (!RunNext(until)) {
            now_ = until;
            // The limit passed with nothing left to run; the condition gets one last check.
            return done();
        }
    }
    return true;
}

std::vector<std::string> ScriptedHost::Payloads() const {
    std::vector<std::string> payloads;
    for (const Written& w : written) {
        const std::string& f = w.frame;
        // "!" + 5 serial characters + payload + 2 checksum digits + CR
        if (f.size() >= 9 && f.front() == '!' && f.back() == '\r')
            payloads.push_back(f.substr(6, f.size() - 9));
        else
            payloads.push_back(f);
    }
    return payloads;
}
