#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "instrument/Conversation.h"
#include "lists/ListModel.h"
#include "sim/SimPeer.h"

// A headless owner of the conversation engine for tests: no window, no port, no threads. Time is
// moved by hand; the frames the engine writes reach a simulated device (the instrument, or a
// dongle in front of it) after their time on the wire at 9600 baud, and its replies come back
// through the engine's data event at the time they would have arrived.
class ScriptedHost : public instrument::ConversationHost {
  public:
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::milliseconds;

    explicit ScriptedHost(sim::SimPeer& peer);
    void Attach(instrument::TConversation& conversation) { conversation_ = &conversation; }

    // Runs every tick and arrival due within `span`, in time order.
    void Advance(Ms span);
    // Advances until `done` holds (checked after each event) or `limit` has passed.
    bool RunUntil(const std::function<bool()>& done, Ms limit);
    // Bytes that arrive now, as one data event.
    void Arrive(const std::string& bytes);

    Ms Elapsed() const { return std::chrono::duration_cast<Ms>(now_ - start_); }
    // The payloads of the frames written so far ("Q", "30010", "AT+BTINQ?\r" ...): a command
    // frame "!" + serial + payload + checksum + CR gives its payload, anything else stands whole.
    std::vector<std::string> Payloads() const;

    struct Written {
        Ms at;
        std::string frame;
    };
    std::vector<Written> written;     // every frame, with the time it was written
    std::vector<Ms> arrivals;          // when each burst of the device came in
    bool failWrites = false;           // WriteFrame raises EInOutError, as on a vanished device
    bool lineGone = false;             // the device is known to have gone (LineGone)
    int closes = 0;                    // ClosePort calls
    instrument::LocalTime localTime{2025, 6, 2, 10, 20, 30};  // not today: a clock set shows
    std::string serialText;
    std::vector<lists::TStrings> lists = lists::BuildDefaultLists();

    // ConversationHost
    void FlushInput() override;
    void WriteFrame(const std::string& frame) override;
    char ReadChar() override;
    int ComNumber() const override { return 7; }
    void ClosePort() override { ++closes; }
    void StartTimer() override;
    int TimerInterval() const override { return interval_; }
    void SetTimerInterval(int ms) override;
    void PumpEvents() override {}
    instrument::LocalTime Now() const override { return localTime; }
    std::string SerialText() const override { return serialText; }
    void SetSerialText(const std::string& text) override { serialText = text; }
    ListCells* List(int list) override;
    bool LineGone() const override { return lineGone; }

  private:
    // One of the host's lists, whatever the test has put there since.
    class Cells : public ListCells {
      public:
        Cells(ScriptedHost& host, std::size_t list) : host_(host), list_(list) {}
        int RowCount() const override { return static_cast<int>(Rows().size()); }
        std::string Cell(int row) const override { return Rows()[static_cast<std::size_t>(row)]; }
        void SetCell(int row, const std::string& text) override {
            Rows()[static_cast<std::size_t>(row)] = text;
        }

      private:
        lists::TStrings& Rows() const { return host_.lists[list_]; }
        ScriptedHost& host_;
        std::size_t list_;
    };
    struct Pending {
        Clock::time_point at;
        std::string bytes;
        bool toDevice;  // a command reaching the device; otherwise the device's reply arriving
    };

    void Schedule(const std::vector<sim::Output>& outputs, Clock::time_point at);
    bool RunNext(Clock::time_point until);

    sim::SimPeer& peer_;
    instrument::TConversation* conversation_ = nullptr;
    Clock::time_point start_;
    Clock::time_point now_;
    bool timerActive_ = false;
    int interval_ = 1000;
    Clock::time_point timerDue_;
    std::vector<Pending> pending_;
    std::string notified_;  // the bytes of the data event being handled
    std::vector<Cells> cells_;
};
