// The conversation engine as its owner drives it: any bytes from the line, in any chunking,
// between ticks of its timer and presses of its buttons, with sends that fail now and then.
// Whatever arrives, the receive state stays bounded, a frame the engine takes as valid re-frames
// to the same bytes, what it stores stays inside the lists, and a well-formed reply to the command
// just sent is always taken.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzLists.h"
#include "base/EInOutError.h"
#include "instrument/CommandFrame.h"
#include "instrument/Conversation.h"
#include "instrument/RegisterMap.h"
#include "instrument/SequencerTables.h"
#include "sim/SimFraming.h"

using namespace instrument;

namespace {

class FuzzHost : public ConversationHost {
  public:
    void FlushInput() override {}
    void WriteFrame(const std::string& frame) override {
        FUZZ_CHECK(!frame.empty());
        if (failWrites) throw EInOutError("gone", 19);
        lastFrame = frame;
    }
    char ReadChar() override {
        FUZZ_CHECK(!input.empty());  // never more than the data event announced
        const char c = input.front();
        input.erase(input.begin());
        return c;
    }
    int ComNumber() const override { return 3; }
    void ClosePort() override {}
    void StartTimer() override {}
    int TimerInterval() const override { return interval; }
    void SetTimerInterval(int ms) override {
        FUZZ_CHECK(ms > 0 && ms <= TConversation::kIdlePollMs);
        interval = ms;
    }
    void PumpEvents() override {}
    LocalTime Now() const override { return {2026, 2, 28, 23, 59, 59}; }
    std::string SerialText() const override { return serial; }
    void SetSerialText(const std::string& text) override { serial = text; }
    ListCells* List(int list) override {
        if (list < 0 || list >= static_cast<int>(lists.rows.size())) return nullptr;
        return &lists.rows[static_cast<std::size_t>(list)];
    }

    void Arrive(TConversation& talk, const std::string& bytes) {
        input = bytes;
        talk.DataAvailable(static_cast<std::uint16_t>(bytes.size()));
        input.clear();
    }

    std::string input, serial, lastFrame;
    int interval = 1000;
    bool failWrites = false;
    FuzzLists lists;
};

void Press(TConversation& talk, FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0:
            talk.Connect(data.ConsumeBool());
            break;
        case 1:
            talk.SetTime();
            break;
        case 2:
            talk.StartTransfer(data.ConsumeIntegralInRange(-1, 7), data.ConsumeBool());
            break;
        case 3:
            talk.SearchDongle();
            break;
        case 4:
            talk.ChooseDevice(data.ConsumeRandomLengthString(13));
            break;
        case 5: {
            std::vector<int> pages;
            for (int n = data.ConsumeIntegralInRange(0, 9); n > 0; --n)
                pages.push_back(data.ConsumeIntegralInRange(-1, 7));
            talk.StartTransfers(pages, data.ConsumeBool());
            break;
        }
        case 6:
            talk.LineLost();
            break;
        default:
            talk.HangUp();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    FuzzHost host;
    TConversation talk(host, host.lists.marks);
    std::string validFrame;
    talk.OnReplyFrame = [&](const std::string& frame) {
        // Only frames the check accepts are dispatched: they carry the serial number asked for
        // and re-frame to the same bytes.
        FUZZ_CHECK(!frame.empty() && frame[0] == ':' && frame.substr(1, 5) == host.serial);
        if (frame.size() >= 9)
            FUZZ_CHECK(sim::ReplyFrame(host.serial, frame[6], frame.substr(7, frame.size() - 9)) ==
                       frame + '\r');
        else  // too short for a type and a checksum of its own: only the empty sum passes
            FUZZ_CHECK(frame.size() >= 3 && frame.substr(frame.size() - 2) == "00");
        validFrame = frame;
    };
    talk.OnEntryStored = [&](int list, int entry) {
        FUZZ_CHECK(list >= 0 && list < lists::kListCount);
        const std::string text = host.lists.rows[static_cast<std::size_t>(list)].Cell(entry);
        FUZZ_CHECK(text.size() <= kRegisterWidth);
    };
    talk.OnSerial = [&](const std::string& serial) { FUZZ_CHECK(serial.size() <= kSerialLength); };
    switch (data.ConsumeIntegralInRange(0, 2)) {
        case 0:
            talk.Connect();
            break;
        case 1:
            host.serial = "A1234";
            break;
        default:
            host.serial = data.ConsumeBytesAsString(5);
            break;
    }
    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 9)) {
            case 0:
                Press(talk, data);
                break;
            case 1:
                host.failWrites = data.ConsumeBool();
                break;
            case 2:
            case 3:
                talk.Tick();
                break;
            case 4: {
                // A well-formed reply right after a command is taken whole.
                const std::string serial = host.serial;
                if (serial.size() != kSerialLength || serial.find('\r') != std::string::npos ||
                    host.failWrites ||
                    talk.Step >= kFirstDongleStep)
                    break;
                talk.TxCommand = "E";
                talk.FrameCommand();
                std::string payload = data.ConsumeRandomLengthString(24);
                for (char& c : payload)
                    if (c == '\r') c = ' ';
                const char type = data.PickValueInArray({'Q', 'E', 'D', '3', '2', 'a', 'x'});
                const std::string frame = sim::ReplyFrame(serial, type, payload);
                validFrame.clear();
                host.Arrive(talk, frame);
                FUZZ_CHECK(validFrame + '\r' == frame);
                break;
            }
            default:
                // One data event: a chunk of the line.
                host.Arrive(talk, data.ConsumeRandomLengthString(80));
                break;
        }
        FUZZ_CHECK(talk.Rx.RxBuffer.size() <= TFrameAssembler::kLongestFrame);
        // A job counts only the replies to its own commands: never more than it set out to move.
        FUZZ_CHECK(talk.JobEntriesDone() >= 0 && talk.JobEntriesDone() <= talk.JobEntriesTotal());
    }
    return 0;
}
