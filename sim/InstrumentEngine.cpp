/*
 * Turns a stream of received bytes into the reply frames of a simulated instrument. Feed gathers
 * the bytes from a "!" up to the carriage return into frame_. Complete checks that frame with
 * ParseCommand and passes a valid command to Execute. Execute checks the serial, then picks a
 * handler by the first payload character and the exact payload length; the handlers read or change
 * the clock and the register table. Every refusal goes through Refuse, which reports the reason on
 * OnNote and yields an empty reply that Complete drops.
 */
#include "sim/InstrumentEngine.h"

#include "sim/ESimError.h"

namespace sim {

namespace {

// Info codes arrive as four hex digits with this bit set, so item 5 is asked for as "8005" and
// item 22 (0x16) as "8016".
constexpr unsigned kInfoFlag = 0x8000;
constexpr unsigned kInfoSoftwareVersion = 5;
constexpr unsigned kInfoType = 22;

}  // namespace

InstrumentEngine::InstrumentEngine(InstrumentIdentity identity, InstrumentClock clock)
    : identity_(std::move(identity)), clock_(std::move(clock)), registers_(DefaultRegisters()) {
    // Fitted pads a short serial with spaces or cuts a long one, so comparisons and replies use
    // exactly kSerialLength characters.
    identity_.serial = Fitted(identity_.serial, kSerialLength);
}

const std::string& InstrumentEngine::Register(int index) const {
    // at() throws std::out_of_range past the table; a negative index turns into a huge size_t and
    // is caught the same way.
    return registers_.at(static_cast<std::size_t>(index));
}

void InstrumentEngine::SetRegisters(const Registers& registers) {
    // A register of another width would go out as a reply of the wrong length.
    for (std::size_t i = 0; i < registers.size(); ++i)
        if (registers[i].size() != kRegisterWidth)
            throw ESimError("Register " + std::to_string(i) + " must hold 16 characters, not " +
                            std::to_string(registers[i].size()));
    // Assigned only after every register passed the check, so a throw leaves the old table in
    // place.
    registers_ = registers;
}

std::vector<std::string> InstrumentEngine::Feed(std::string_view bytes) {
    std::vector<std::string> replies;
    for (const char c : bytes) {
        if (c == '!') {
            // A new command starts here, whatever came before it.
            if (collecting_) OnNote("incomplete frame dropped: " + ShowBytes(frame_));
            // The "!" is kept because ParseCommand expects it at the front of the frame.
            frame_ = "!";
            collecting_ = true;
        } else if (!collecting_) {
            // Line noise between commands.
        } else if (c == kCarriageReturn) {
            // The carriage return itself is not stored, so the frame ends with its two checksum
            // digits.
            Complete(replies);
        } else if (frame_.size() >= kMaxFrame) {
            OnNote("frame too long, dropped: " + ShowBytes(frame_));
            collecting_ = false;
            frame_.clear();
        } else {
            frame_ += c;
        }
    }
    return replies;
}

void InstrumentEngine::Complete(std::vector<std::string>& replies) {
    // Cleared first, so bytes after the carriage return count as line noise until another "!".
    collecting_ = false;
    std::string why;
    const auto command = ParseCommand(frame_, &why);
    std::string reply = command ? Execute(*command) : Refuse(why);
    frame_.clear();
    // An empty reply marks a refusal: the device stays silent and nothing is queued.
    if (!reply.empty()) replies.push_back(std::move(reply));
}

std::string InstrumentEngine::Refuse(const std::string& why) {
    OnNote("no reply: " + why);
    return {};
}

std::string InstrumentEngine::Execute(const Command& command) {
    const std::string_view serial = command.serial;
    const std::string_view payload = command.payload;
    // The serial query also answers the placeholder and echoes the serial it was addressed with,
    // giving the real one as payload.
    if (payload == "Q" && (serial == kPlaceholderSerial || serial == identity_.serial))
        return ReplyFrame(serial, 'Q', identity_.serial);
    if (serial != identity_.serial)
        return Refuse("serial " + ShowBytes(serial) + " is not " + identity_.serial);

    // ParseCommand guarantees at least one payload character, so front() is valid; a payload of
    // the wrong length falls through to the unknown-command refusal.
    switch (payload.front()) {
        case 'E':
            if (payload.size() == 1) return ReplyFrame(serial, 'E', ClockPayload());
            break;
        case 'D':
            // "D" plus twelve hex digits, two each for year since 2000, month, day, hour, minute
            // and second.
            if (payload.size() == 13) return SetClock(serial, payload.substr(1));
            break;
        case '3':
            if (payload.size() == 5) return ReadRegister(serial, payload.substr(1));
            break;
        case '2':
            // "2", four register digits, then the full new contents.
            if (payload.size() == 5 + kRegisterWidth)
                return WriteRegister(serial, payload.substr(1));
            break;
        case 'a':
            if (payload.size() == 5) return ReadInfo(serial, payload.substr(1));
            break;
        default:
            break;
    }
    return Refuse("unknown command " + ShowBytes(payload));
}

std::string InstrumentEngine::SetClock(std::string_view serial, std::string_view digits) {
    int fields[6] = {};
    for (int i = 0; i < 6; ++i) {
        // ParseUpperHex accepts uppercase only, so "0b" is refused.
        const auto value = ParseUpperHex(digits.substr(static_cast<std::size_t>(2 * i), 2));
        if (!value) return Refuse("clock digits " + ShowBytes(digits) + " are not hexadecimal");
        fields[i] = static_cast<int>(*value);
    }
    // Example: "1A0B0F0C1E00" gives 2026-11-15 12:30:00; whether that time exists is left to
    // clock_.Set.
    const CalendarTime time{2000 + fields[0], fields[1], fields[2],
                            fields[3],        fields[4], fields[5]};
    if (!clock_.Set(time))
        return Refuse("clock setting " + ShowBytes(digits) + " is no valid time");
    return ReplyFrame(serial, 'D', ClockPayload());
}

std::string InstrumentEngine::ClockPayload() const {
    const CalendarTime now = clock_.Now();
    std::string payload;
    for (const int field : {now.year - 2000, now.month, now.day, now.hour, now.minute, now.second})
        payload += UpperHex(static_cast<unsigned>(field) & 0xFFu, 2);
    return payload;
}

std::string InstrumentEngine::ReadRegister(std::string_view serial, std::string_view payload) {
    const auto index = ParseUpperHex(payload);
    if (!index || *index >= kRegisterCount) return Refuse("no register " + ShowBytes(payload));
    // The register digits are echoed as received, followed by the register's contents.
    return ReplyFrame(serial, '3', std::string(payload) + registers_[*index]);
}

std::string InstrumentEngine::WriteRegister(std::string_view serial, std::string_view payload) {
    const std::string_view number = payload.substr(0, 4);
    const auto index = ParseUpperHex(number);
    if (!index || *index >= kRegisterCount) return Refuse("no register " + ShowBytes(number));
    // A write to one of these registers changes nothing but still gets the normal reply.
    if (*index < kFirstWritableRegister) {
        // The instrument's own registers: the echo tells what it still holds.
        OnNote("register " + std::to_string(*index) + " is read-only");
    } else {
        registers_[*index] = std::string(payload.substr(4));
        // Raised after the register holds its new value, so listeners read the written contents.
        OnRegisterWritten(static_cast<int>(*index));
    }
    return ReplyFrame(serial, '2', std::string(number) + registers_[*index]);
}

std::string InstrumentEngine::ReadInfo(std::string_view serial, std::string_view code) {
    const auto value = ParseUpperHex(code);
    // An unparsable code gives an empty optional, which equals neither item.
    if (value == (kInfoFlag | kInfoSoftwareVersion))
        return ReplyFrame(serial, 'a', std::string(code) + Fitted(identity_.softwareVersion, 16));
    if (value == (kInfoFlag | kInfoType))
        return ReplyFrame(serial, 'a', std::string(code) + "i" + Fitted(identity_.type, 15));
    return Refuse("no info item " + ShowBytes(code));
}

}  // namespace sim
