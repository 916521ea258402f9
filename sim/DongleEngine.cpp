/*
 * Simulates a Bluetooth dongle that sits between the program and a wrapped instrument peer,
 * switching per byte between a command mode and a data mode. In command mode, bytes gather into a
 * line that is executed at each carriage return. In data mode, bytes are forwarded to the
 * instrument until an escape sequence is recognised. Inquiry results are queued with due times and
 * released by `Due`, which also passes on the instrument's own timed output; `NextDue` reports the
 * earlier of the two queues.
 */
#include "sim/DongleEngine.h"

#include <algorithm>
#include <cctype>

#include "sim/SimFraming.h"

namespace sim {

namespace {

// A command line longer than this is thrown away with ERROR rather than growing without limit.
constexpr std::size_t kMaxCommandLine = 80;
const std::string kOk = "OK\r\n";
const std::string kError = "ERROR\r\n";

// Strips spaces, tabs and line feeds and upper-cases the rest, so " at+btinq? " matches
// "AT+BTINQ?"; a carriage return never reaches here because it ends the line.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\n");
    std::string result = text.substr(first, last - first + 1);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

DongleEngine::DongleEngine(SimPeer& instrument, DongleSettings settings)
    : instrument_(instrument), settings_(std::move(settings)) {}

// The mode is tested for each byte, so one buffer can hold "ATD…\r" and the data that follows it.
std::vector<Output> DongleEngine::Receive(std::string_view bytes, TimePoint now) {
    std::vector<Output> outputs;
    for (const char c : bytes) {
        if (dataMode_) {
            DataByte(c, now, outputs);
        } else {
            CommandByte(c, now, outputs);
        }
    }
    return outputs;
}

void DongleEngine::CommandByte(char c, TimePoint now, std::vector<Output>& outputs) {
    if (c == kCarriageReturn) {
        const std::string reply = Execute(Trimmed(line_), now);
        line_.clear();
        if (!reply.empty()) outputs.push_back(Output::Of(reply));
        return;
    }
    line_ += c;
    // In command mode "+++" at the end of the line simply discards the line and answers OK.
    if (line_.size() >= 3 && line_.compare(line_.size() - 3, 3, "+++") == 0) {
        line_.clear();
        outputs.push_back(Output::Of(kOk));
    } else if (line_.size() > kMaxCommandLine) {
        line_.clear();
        outputs.push_back(Output::Of(kError));
    }
}

void DongleEngine::DataByte(char c, TimePoint now, std::vector<Output>& outputs) {
    // Measured against the last forwarded byte before `lastDataAt_` is updated; held pluses never
    // update it.
    const bool afterSilence = now - lastDataAt_ >= settings_.escapeGuard;
    if (c == '+' && (heldPlus_ > 0 || atBoundary_ || afterSilence)) {
        if (++heldPlus_ < 3) return;
        heldPlus_ = 0;
        dataMode_ = false;
        line_.clear();
        outputs.push_back(Output::Of(kOk));
        return;
    }
    // When a sequence of pluses is broken, the held pluses go to the instrument ahead of the byte
    // that broke it, so no data is lost: "\r++A" forwards "\r", "++", "A".
    if (heldPlus_ > 0) Forward(std::string(static_cast<std::size_t>(heldPlus_), '+'), now, outputs);
    heldPlus_ = 0;
    atBoundary_ = c == kCarriageReturn;
    lastDataAt_ = now;
    Forward(std::string_view(&c, 1), now, outputs);
}

void DongleEngine::Forward(std::string_view bytes, TimePoint now, std::vector<Output>& outputs) {
    for (auto& output : instrument_.Receive(bytes, now)) outputs.push_back(std::move(output));
}

// The checks run in order and any unmatched command gets ERROR; ATO without an earlier connection
// also falls through to ERROR.
std::string DongleEngine::Execute(const std::string& command, TimePoint now) {
    if (command.empty()) return {};
    if (command == "AT") return kOk;
    if (command == "AT+BTCANCEL") {
        pending_.clear();
        return kOk;
    }
    if (command == "ATH") {
        connected_ = false;
        return kOk;
    }
    if (command == "AT+BTINQ?") {
        pending_.clear();
        // With the default settings, results fall 800, 1700 and 2600 ms after the inquiry.
        TimePoint at = now + settings_.firstResult;
        for (const auto& device : settings_.devices) {
            pending_.push_back({at, device.address + "," + device.name + "\r\n"});
            at += settings_.resultInterval;
        }
        return kOk;
    }
    // Any command starting with "ATD" connects, whatever address follows it.
    if (command.rfind("ATD", 0) == 0) {
        pending_.clear();
        connected_ = dataMode_ = atBoundary_ = true;
        heldPlus_ = 0;
        return "CONNECT\r\n";
    }
    if (command == "ATO" && connected_) {
        dataMode_ = atBoundary_ = true;
        heldPlus_ = 0;
        return "CONNECT\r\n";
    }
    return kError;
}

std::vector<Output> DongleEngine::Due(TimePoint now) {
    std::vector<Output> outputs;
    // The queue is filled in rising time order, so stopping at the first future entry leaves
    // nothing that is already due.
    while (!pending_.empty() && pending_.front().at <= now) {
        outputs.push_back(Output::Of(pending_.front().line));
        pending_.erase(pending_.begin());
    }
    for (auto& output : instrument_.Due(now)) outputs.push_back(std::move(output));
    return outputs;
}

std::optional<SimPeer::TimePoint> DongleEngine::NextDue() const {
    std::optional<TimePoint> next = instrument_.NextDue();
    if (!pending_.empty() && (!next || pending_.front().at < *next)) next = pending_.front().at;
    return next;
}

}  // namespace sim
