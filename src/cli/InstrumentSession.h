#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "instrument/Conversation.h"
#include "lists/CorruptBits.h"
#include "serial/port/SioPort.h"

// One instrument on one port, driven through the conversation engine as the window drives it:
// the session opens the port, runs the engine's one timer as a deadline, feeds in what the line
// brings, and turns what the engine reports into a plain result: identified, a job of lists
// read or written, or the reason it failed and how far it got. The event loop that serves every
// port calls Service() whenever the port had news or the deadline has come.
namespace cli {

// A list held in memory, entry index = row.
class MemoryList : public ListCells {
  public:
    explicit MemoryList(std::size_t rows = 0);
    int RowCount() const override;
    std::string Cell(int row) const override;
    void SetCell(int row, const std::string& text) override;
    std::vector<std::string> rows;
};

// An entry a write sent whose reply carried other text back.
struct NotTaken {
    int list = 0;
    int entry = 0;  // from 0
    std::string sent, held;
};

class InstrumentSession : public instrument::ConversationHost {
  public:
    using Clock = std::chrono::steady_clock;
    enum class State {
        Idle,
        Dongle,
        Connecting,
        Transferring,
        Identified,
        HangingUp,
        Done,
        Failed
    };

    explicit InstrumentSession(int com);
    ~InstrumentSession() override;
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    // Opens the port and identifies the instrument (through the dongle first when a Bluetooth
    // address is given); without `setClock` the clock is read as the instrument keeps it.
    void Start(bool setClock, const std::string& bluetooth = {});
    // Moves the lists of these pages (list indices 0 to 5) in one job; a write sends Lists().
    void Transfer(const std::vector<int>& pages, bool write);
    // All asked for is done (a dongle is hung up first).
    void Finish();
    void Fail(const std::string& reason);

    // Called on the owner thread from Service(), never from inside the engine: the instrument
    // is identified; a job has moved all its entries. Each decides what comes next.
    std::function<void()> OnIdentified;
    std::function<void(bool write)> OnJobDone;

    // The event loop's side.
    std::optional<Clock::time_point> Deadline() const;
    void Service(Clock::time_point now);
    bool Finished() const { return state_ == State::Done || state_ == State::Failed; }

    // What is known.
    int Com() const { return com_; }
    State CurrentState() const { return state_; }
    const std::string& Serial() const { return serial_; }
    const std::string& InstrumentType() const { return type_; }
    const std::string& Software() const { return software_; }
    const std::string& Calibration() const { return calibration_; }
    // The instrument's clock and the computer's time when it was read.
    const std::optional<instrument::InstrumentTime>& InstrumentClock() const { return clock_; }
    std::time_t ClockReadAt() const { return clockReadAt_; }
    const std::string& FailureReason() const { return failure_; }
    std::vector<std::string>& Entries(int list) { return lists_.at(list).rows; }
    const std::vector<NotTaken>& NotTakenEntries() const { return notTaken_; }
    // Entries (list, entry) of write jobs that the instrument took, in the order written.
    const std::vector<std::pair<int, int>>& TakenEntries() const { return taken_; }
    // Progress of the running (or last) job.
    int CurrentList() const { return currentList_; }
    bool Writing() const { return jobWrite_; }
    int EntriesDone() const { return talk_.JobEntriesDone(); }
    int EntriesTotal() const { return talk_.JobEntriesTotal(); }

    // ConversationHost.
    void FlushInput() override;
    void WriteFrame(const std::string& frame) override;
    char ReadChar() override;
    int ComNumber() const override;
    void ClosePort() override;
    void StartTimer() override;
    int TimerInterval() const override;
    void SetTimerInterval(int ms) override;
    void PumpEvents() override {}
    instrument::LocalTime Now() const override;
    std::string SerialText() const override;
    void SetSerialText(const std::string& text) override;
    ListCells* List(int list) override;

  private:
    void ConnectEvents();
    void TakeNews();
    void Close();

    int com_;
    TSioComPort port_;
    TCorruptBits marks_;
    instrument::TConversation talk_{*this, marks_};
    std::vector<MemoryList> lists_;
    std::vector<std::vector<std::string>> sent_;
    State state_ = State::Idle;
    bool setClock_ = true;
    bool viaDongle_ = false;

    // The timer.
    bool timerRunning_ = false;
    int interval_ = 0;
    Clock::time_point due_{};

    std::string serialText_;
    std::string serial_, type_, software_, calibration_;
    std::optional<instrument::InstrumentTime> clock_;
    std::time_t clockReadAt_ = 0;

    // News from the engine, acted on in Service().
    int askedWhoIsThere_ = 0;
    bool bytesSinceCommand_ = false;
    bool replySinceCommand_ = false;
    bool garbledFallBack_ = false;
    bool lineGone_ = false;
    bool hungUp_ = false;
    std::optional<instrument::TransferEnd> jobEnd_;
    bool jobWrite_ = false;
    int currentList_ = -1;
    std::vector<NotTaken> notTaken_;
    std::vector<std::pair<int, int>> taken_;
    std::string failure_;
};

}  // namespace cli
