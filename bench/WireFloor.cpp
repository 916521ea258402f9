/*
 * Works out the least time the sequencer needs for connecting or for one page transfer by building
 * the real command frames, feeding each to a simulated instrument and adding up the cost of every
 * exchange. `ExchangeMs` prices one exchange from the line timing, and `ConnectMs` and
 * `TransferMs` each sum it over their sequence of frames. Each call builds its own
 * `InstrumentEngine`, so every sum starts from a fresh instrument whose state carries over only
 * between the exchanges of that one call.
 */
#include "WireFloor.h"

#include "instrument/CommandFrame.h"
#include "instrument/SequencerTables.h"
#include "sim/InstrumentEngine.h"

namespace {

constexpr double kReplyPacingMs = 20;
// Ten 100 ms ticks pass before the first frame is sent, giving 1000 ms.
constexpr double kConnectWaitMs = 10 * 100;
const std::string kSerial = sim::InstrumentIdentity{}.serial;

// The instrument's reply to one command frame (empty when it would not answer).
std::size_t ReplyBytes(sim::InstrumentEngine& engine, const std::string& command) {
    const std::vector<std::string> replies = engine.Feed(command);
    // The command is still fed, so the engine's state advances even when it sends no reply and the
    // reply costs no wire time.
    return replies.empty() ? 0 : replies.front().size();
}

}  // namespace

double WireFloor::ExchangeMs(std::size_t commandBytes, std::size_t replyBytes) const {
    // One start bit, eight data bits, one stop bit.
    const double wireMs = static_cast<double>(commandBytes + replyBytes) * 10 * 1000 /
                          static_cast<double>(timing_.baud);
    // For example, 20 command bytes and 10 reply bytes at 9600 baud give 30 * 10 * 1000 / 9600 =
    // 31.25 ms, before the turnaround count and the 20 ms pacing are added.
    return wireMs + static_cast<double>(timing_.turnaround.count()) + kReplyPacingMs;
}

double WireFloor::ConnectMs() const {
    sim::InstrumentEngine engine;
    double total = kConnectWaitMs;
    for (std::uint16_t step = 0; step < instrument::kLastConnectStep; ++step) {
        // The serial number query goes out before the instrument is known.
        const std::string serial = step == 0 ? "?####" : kSerial;
        // The clock step gets a fixed calendar value, because only the payload's length affects
        // the wire time; every other step sends its fixed payload.
        const std::string payload = step == instrument::kSetClockStep
                                        ? instrument::ClockPayload(2026, 1, 2, 3, 4, 5)
                                        : std::string(*instrument::FixedStepPayload(step));
        const std::string command = instrument::FrameCommand(serial, payload);
        total += ExchangeMs(command.size(), ReplyBytes(engine, command));
    }
    return total;
}

double WireFloor::TransferMs(int page, bool write, const CellText& cell) const {
    const instrument::TransferList* transfer = instrument::TransferOfPage(page);
    // A page with no transfer list costs nothing.
    if (transfer == nullptr) return 0;
    sim::InstrumentEngine engine;
    double total = 0;
    // Counts down from StartCount to zero, so the entries go out in descending order on one shared
    // engine.
    for (std::uint16_t count = transfer->StartCount; count-- > 0;) {
        const instrument::TransferEntry entry = instrument::EntryOfTransfer(*transfer, count);
        const std::string payload =
            write ? instrument::WritePayload(entry, cell(entry.List, entry.Entry))
                  : instrument::ReadPayload(entry.Register);
        const std::string command = instrument::FrameCommand(kSerial, payload);
        total += ExchangeMs(command.size(), ReplyBytes(engine, command));
    }
    return total;
}
