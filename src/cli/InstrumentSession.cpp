/*
 * Connects the conversation engine to one serial port and reduces what it reports to a session
 * state, a failure reason and the collected instrument data. The session is the engine's host: it
 * writes frames, reads characters and runs the engine's single timer as a deadline. The engine's
 * callbacks mostly record news in fields, and Service() reads that news through TakeNews() on the
 * owner thread. TakeNews() then moves the state, fails with a reason and progress, or calls
 * OnIdentified and OnJobDone. The call order is construct, Start, then Service whenever the port
 * has data or Deadline() is reached; Transfer and Finish follow from those callbacks.
 */
#include "cli/InstrumentSession.h"

#include <ctime>

#include "base/ErrorInfo.h"
#include "base/SystemErrorText.h"
#include "cli/ListFiles.h"
#include "lists/ListModel.h"
#include "ports/PortTrouble.h"

namespace cli {

// Each row starts as kEntryWidth spaces, which is a blank entry. The rows are public so a write
// can copy them whole into sent_.
MemoryList::MemoryList(std::size_t rows) : rows(rows, std::string(lists::kEntryWidth, ' ')) {}

int MemoryList::RowCount() const {
    return static_cast<int>(rows.size());
}

// at() throws std::out_of_range for a row outside the list instead of reading past it.
std::string MemoryList::Cell(int row) const {
    return rows.at(static_cast<std::size_t>(row));
}

void MemoryList::SetCell(int row, const std::string& text) {
    rows.at(static_cast<std::size_t>(row)) = text;
}

// Creates one MemoryList per file list, sized by ListSize. sent_ gets one empty slot per list, and
// Transfer fills a slot only when a write job starts.
InstrumentSession::InstrumentSession(int com) : com_(com) {
    for (int list = 0; list < lists::kFileListCount; ++list) lists_.emplace_back(ListSize(list));
    sent_.resize(lists::kFileListCount);
    // The callbacks are wired in the constructor, so every one is in place before Start opens the
    // port.
    ConnectEvents();
}

InstrumentSession::~InstrumentSession() {
    // Destruction stops the timer and closes the port even when Service never saw a finished
    // state.
    Close();
}

void InstrumentSession::ConnectEvents() {
    // The port's data-available trigger passes the byte count straight to the engine.
    port_.OnTriggerAvail = [this](TSioPort, std::uint16_t count) { talk_.DataAvailable(count); };
    // The first ask is the initial identify and only moves the count from 0 to 1. From the second
    // ask on, the count above 1 is what TakeNews reads as a failed identify. For example, bytes
    // read but no reply frame since the last command sets garbledFallBack_ to true.
    talk_.OnAskingWhoIsThere = [this] {
        // Asking again is the engine's fall-back after ten ticks without a valid reply: whether
        // anything came meanwhile tells a garbled line from a silent one.
        if (askedWhoIsThere_++ > 0) garbledFallBack_ = bytesSinceCommand_ && !replySinceCommand_;
    };
    // WriteFrame clears this flag before each command, so it only means a reply frame arrived for
    // the latest command.
    talk_.OnReplyFrame = [this](const std::string&) { replySinceCommand_ = true; };
    talk_.OnSerial = [this](const std::string& serial) { serial_ = serial; };
    talk_.OnInstrumentType = [this](const std::string& text) { type_ = text; };
    talk_.OnSoftwareVersion = [this](const std::string& text) { software_ = text; };
    talk_.OnCalibration = [this](const std::string& text) { calibration_ = text; };
    // The computer's wall time is stored next to the instrument's clock so a caller can compare
    // the two.
    talk_.OnInstrumentTime = [this](const instrument::InstrumentTime& time) {
        clock_ = time;
        clockReadAt_ = std::time(nullptr);
    };
    // The page stays the current list for the progress line and for failure messages.
    talk_.OnTransferStarted = [this](int page, bool write) {
        currentList_ = page;
        jobWrite_ = write;
    };
    // Only write jobs are checked. The text sent for the entry (from sent_) is compared with what
    // the list holds when the engine reports the entry. If they are equal, the entry goes to
    // taken_; otherwise both texts go to notTaken_. Entries beyond the copy made by Transfer are
    // ignored.
    talk_.OnEntryStored = [this](int list, int entry) {
        if (!jobWrite_ || list < 0 || list >= lists::kFileListCount) return;
        const auto& sent = sent_[static_cast<std::size_t>(list)];
        const std::string& held = lists_[static_cast<std::size_t>(list)].rows.at(entry);
        if (static_cast<std::size_t>(entry) >= sent.size()) return;
        if (sent[entry] == held)
            taken_.emplace_back(list, entry);
        else
            notTaken_.push_back({list, entry, sent[entry], held});
    };
    talk_.OnTransferEnded = [this](instrument::TransferEnd end) { jobEnd_ = end; };
    talk_.OnHandedOver = [this] {
        // Through the dongle to the instrument: identify it as a direct line would.
        state_ = State::Connecting;
        // Resetting the count keeps asks made during the dongle phase from counting toward a
        // failed identify.
        askedWhoIsThere_ = 0;
        talk_.Connect(setClock_);
    };
    talk_.OnHungUp = [this] { hungUp_ = true; };
}

void InstrumentSession::Start(bool setClock, const std::string& bluetooth) {
    // The flag is kept so that a handover through the dongle connects with the same clock choice.
    setClock_ = setClock;
    try {
        port_.SetComNumber(static_cast<std::uint16_t>(com_));
        port_.SetBaud(9600);
        port_.SetOpen(true);
    } catch (...) {
        // What the window would advise (the device's group, the program holding it), on the
        // same line: one line per failure.
        std::string advice = TPortTrouble().OpenFailed(com_, std::current_exception());
        // Every CR LF is turned into a separator: one at the very start becomes " - ", any other
        // becomes a space. For example, "\r\nA\r\nB" becomes " - A\r\nB" and then " - A B".
        for (std::size_t at; (at = advice.find("\r\n")) != std::string::npos;)
            advice.replace(at, 2, at == 0 ? " - " : " ");
        Fail("cannot open the port: " + DescribeCurrentException().message + advice);
        return;
    }
    // The timer is started here for the dongle phase. A later StartTimer call from the engine does
    // nothing while the timer runs.
    if (!bluetooth.empty()) {
        viaDongle_ = true;
        state_ = State::Dongle;
        StartTimer();
        talk_.ChooseDevice(bluetooth);
    } else {
        state_ = State::Connecting;
        talk_.Connect(setClock);
    }
}

// For a write, each page's rows are copied into sent_ before the engine starts, so OnEntryStored
// compares against what was sent. at() throws for a page outside the lists before anything starts.
void InstrumentSession::Transfer(const std::vector<int>& pages, bool write) {
    if (write) {
        for (const int page : pages) sent_.at(page) = lists_.at(page).rows;
    }
    jobWrite_ = write;
    // Clearing the end left by an earlier job keeps TakeNews from ending this job at once.
    jobEnd_.reset();
    state_ = State::Transferring;
    talk_.StartTransfers(pages, write);
}

void InstrumentSession::Finish() {
    // A dongle whose line still stands is hung up first; TakeNews moves HangingUp to Done once
    // OnHungUp has arrived. A lost line cannot be hung up, so the session is done at once.
    if (viaDongle_ && !lineGone_) {
        state_ = State::HangingUp;
        talk_.HangUp();
        return;
    }
    state_ = State::Done;
}

void InstrumentSession::Fail(const std::string& reason) {
    // Once finished, later failures are ignored, so the first reason stands. Stopping the timer
    // makes Deadline return nullopt.
    if (Finished()) return;
    failure_ = reason;
    state_ = State::Failed;
    timerRunning_ = false;
}

std::optional<InstrumentSession::Clock::time_point> InstrumentSession::Deadline() const {
    // nullopt tells the event loop that no timed wake-up is needed.
    if (Finished() || !timerRunning_) return std::nullopt;
    return due_;
}

// What the engine reported since the last look, in the order that explains a failure best.
void InstrumentSession::TakeNews() {
    if (Finished()) return;
    // A job end is checked before a lost line, so a failure names the list and progress. For
    // example, Silence while writing list 1 after 3 of 40 entries gives "the instrument stopped
    // answering (no reply within 10 s) during the write of " + ListName(1) + ", after 3 of 40
    // entries".
    if (jobEnd_ && state_ == State::Transferring) {
        const instrument::TransferEnd end = *jobEnd_;
        jobEnd_.reset();
        if (end == instrument::TransferEnd::Complete) {
            state_ = State::Identified;
            if (OnJobDone) OnJobDone(jobWrite_);
            return;
        }
        std::string what;
        switch (end) {
            case instrument::TransferEnd::Silence:
                what = "the instrument stopped answering (no reply within 10 s)";
                break;
            case instrument::TransferEnd::Garbled:
                what = "garbled line (a reply failed its check)";
                break;
            case instrument::TransferEnd::LineLost:
                what = "the device vanished";
                break;
            default:
                what = "the transfer was cut short";
                break;
        }
        Fail(what + " during the " + (jobWrite_ ? "write" : "read") + " of " +
             (currentList_ >= 0 && currentList_ < lists::kFileListCount ? ListName(currentList_)
                                                                        : std::string("lists")) +
             ", after " + std::to_string(EntriesDone()) + " of " + std::to_string(EntriesTotal()) +
             " entries");
        return;
    }
    // ClosePort sets lineGone_. A nonzero DeviceLostError gives the system's text for the error;
    // without a dispatcher or error, the message falls back to the send failure.
    if (lineGone_) {
        const TSioBaseDispatcher* dispatcher = port_.Dispatcher();
        const int lost = dispatcher != nullptr ? dispatcher->DeviceLostError() : 0;
        Fail(lost != 0
                 ? "the device vanished (" + SystemErrorText(lost) + "), no entries transferred"
                 : "cannot send on the port, no entries transferred");
        return;
    }
    // A second ask while connecting means the identify failed. A serial number already known means
    // the instrument answered once and then went quiet.
    if ((state_ == State::Connecting) && askedWhoIsThere_ > 1) {
        const char* silence = serial_.empty()
                                  ? "no instrument answered within 10 s"
                                  : "the instrument stopped answering while it was identified "
                                    "(no reply within 10 s)";
        Fail(std::string(garbledFallBack_
                             ? "garbled line: no valid reply to identify the instrument"
                             : silence) +
             ", no entries transferred");
        return;
    }
    if (state_ == State::Connecting && talk_.Identified()) {
        state_ = State::Identified;
        if (OnIdentified) OnIdentified();
        return;
    }
    // The hang-up completes only while hanging up, so a late OnHungUp changes no other state.
    if (state_ == State::HangingUp && hungUp_) state_ = State::Done;
}

void InstrumentSession::Service(Clock::time_point now) {
    if (Finished()) {
        Close();
        return;
    }
    const TSioBaseDispatcher* dispatcher = port_.Open() ? port_.Dispatcher() : nullptr;
    // A lost device is passed to the engine before the news is read, so this same pass can report
    // it.
    if (!lineGone_ && dispatcher != nullptr && dispatcher->DeviceLostError() != 0) talk_.LineLost();
    // News is read before the tick, so a result delivered by incoming data is acted on without
    // waiting for the deadline.
    TakeNews();
    if (!Finished() && timerRunning_ && now >= due_) {
        // The next deadline counts from now, not from due_, so a late Service causes no burst of
        // ticks. For example, with a 100 ms interval, due at t=1000 and served at t=1250, the next
        // deadline is t=1350.
        due_ = now + std::chrono::milliseconds(interval_);
        talk_.Tick();
        TakeNews();
    }
    if (Finished()) Close();
}

void InstrumentSession::Close() {
    timerRunning_ = false;
    try {
        // SetOpen(false) only runs on an open port, so calling Close twice, as Service and the
        // destructor may, does no harm.
        if (port_.Open()) port_.SetOpen(false);
    } catch (...) {
        // Closing a port whose device has gone can fail; there is nothing more to do with it.
    }
}

// --- ConversationHost ----------------------------------------------------------------------------

void InstrumentSession::FlushInput() {
    port_.FlushInput();
}

void InstrumentSession::WriteFrame(const std::string& frame) {
    // Clearing both flags per frame makes them describe only the answer to this frame.
    bytesSinceCommand_ = false;
    replySinceCommand_ = false;
    port_.WriteString(frame);
}

char InstrumentSession::ReadChar() {
    bytesSinceCommand_ = true;
    return port_.ReadChar();
}

int InstrumentSession::ComNumber() const {
    return com_;
}

void InstrumentSession::ClosePort() {
    // The engine let the line go: a send failed. Closing waits until the engine has returned.
    lineGone_ = true;
}

void InstrumentSession::StartTimer() {
    // A second start keeps the first deadline.
    if (timerRunning_) return;
    timerRunning_ = true;
    due_ = Clock::now() + std::chrono::milliseconds(interval_);
}

int InstrumentSession::TimerInterval() const {
    return interval_;
}

void InstrumentSession::SetTimerInterval(int ms) {
    interval_ = ms;
    // A new interval restarts a running deadline from now.
    if (timerRunning_) due_ = Clock::now() + std::chrono::milliseconds(ms);
}

instrument::LocalTime InstrumentSession::Now() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string InstrumentSession::SerialText() const {
    return serialText_;
}

void InstrumentSession::SetSerialText(const std::string& text) {
    serialText_ = text;
}

ListCells* InstrumentSession::List(int list) {
    // Returns nullptr for a list index outside the held lists.
    if (list < 0 || list >= static_cast<int>(lists_.size())) return nullptr;
    return &lists_[static_cast<std::size_t>(list)];
}

}  // namespace cli
