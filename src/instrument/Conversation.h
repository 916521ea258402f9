#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Event.h"
#include "instrument/DongleLine.h"
#include "instrument/FrameAssembler.h"
#include "instrument/Replies.h"
#include "lists/CorruptBits.h"
#include "lists/ListCells.h"

// The conversation with an instrument, and with a Bluetooth dongle in front of it: what to send
// next, what a reply changes, when to give up and ask again. One timer and one step number drive
// it. A button (or a script) only sets the step to start from; each tick chooses the next
// command, and a valid reply moves the step on and brings the next tick forward.
//
// The engine holds no window and opens no port: its owner opens the line, runs the timer and
// feeds in what the line brings, and shows whatever the events report.
namespace instrument {

struct LocalTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// What the status line says about the line: nothing (hidden), talking to the instrument or the
// dongle, or that the port could not be used.
enum class Activity { None, Instrument, Dongle, TransmitProblem };

// How a list transfer ended.
enum class TransferEnd {
    Complete,    // every entry moved
    Replaced,    // another command was started before it was done
    Silence,     // the instrument stopped answering
    Garbled,     // a reply failed its check
    LineLost,    // the port could not be used any more
};

// What the conversation needs from whoever runs it. Every call comes on the owner's thread.
class ConversationHost {
  public:
    virtual ~ConversationHost() = default;
    // The line, already opened by the owner. WriteFrame throws EBadId or EInOutError when the
    // port cannot be used (the conversation then lets it go and asks again every 5 s); anything
    // else it throws is reported as a problem and the conversation goes on.
    virtual void FlushInput() = 0;
    virtual void WriteFrame(const std::string& frame) = 0;
    virtual char ReadChar() = 0;
    virtual int ComNumber() const = 0;
    virtual void ClosePort() = 0;
    // The one timer. StartTimer starts it if it is not running; SetTimerInterval restarts its
    // count (the conversation only calls it when the interval changes).
    virtual void StartTimer() = 0;
    virtual int TimerInterval() const = 0;
    virtual void SetTimerInterval(int ms) = 0;
    // Lets the owner handle what is pending (a window repaints) in the middle of a tick.
    virtual void PumpEvents() = 0;
    // The computer's local time, as Set Time sends it.
    virtual LocalTime Now() const = 0;
    // The instrument's number as the owner shows it; frames carry its first five characters.
    virtual std::string SerialText() const = 0;
    virtual void SetSerialText(const std::string& text) = 0;
    // A list's entries (nullptr: none): what a write sends and where a read stores.
    virtual ListCells* List(int list) = 0;
    // Whether the device behind the line has gone (unplugged, hung up). Asked when a reply has
    // not come, so that a transfer cut off by a vanished device ends as such, not as silence.
    virtual bool LineGone() const { return false; }
};

class TConversation {
  public:
    static constexpr int kStartMs = 100;        // a sequence starts, or starts again
    static constexpr int kReplyPacingMs = 20;   // the next command after a reply
    static constexpr int kAwaitReplyMs = 1000;  // a command is out and its reply awaited
    static constexpr int kIdlePollMs = 5000;    // the clock poll, and after a failed send
    static constexpr int kDongleStepMs = 2000;
    static constexpr int kDongleAnsweredMs = 200;  // the dongle has answered: the next step sooner
    static constexpr std::int32_t kTicksBeforeGivingUp = 10;
    static constexpr const char* kAskingForSerial = "?####";

    TConversation(ConversationHost& host, TCorruptBits& corruptBits);

    // What the buttons start; the owner has opened the port first. Connecting without setting
    // the clock skips the "D" command and reads the clock as the instrument keeps it.
    void Connect(bool setClock = true);
    void SetTime();
    // A list transfer of a notebook page (0 vehicles ... 6 Bluetooth); false when the page has
    // none. Several pages run one after the other as one job: the next page's first command
    // follows the previous page's last reply at the usual pacing.
    bool StartTransfer(int page, bool write);
    bool StartTransfers(const std::vector<int>& pages, bool write);
    void SearchDongle();
    void ChooseDevice(const std::string& address);
    void HangUp();
    // The owner found the line gone (a vanished device): as if a send had failed; during a
    // dongle hang-up the hang-up ends at once; in the dongle's other steps, left to the next send.
    void LineLost();

    // What the owner feeds in.
    void Tick();                              // the timer's timeout
    void DataAvailable(std::uint16_t count);  // the port's data event: reads `count` characters

    bool Idle() const;        // resting at the clock poll
    bool Identified() const;  // resting, with an instrument's number
    bool HangingUp() const;
    bool Transferring() const;

    // Entries of the running (or last) job: moved so far, and to move in all.
    int JobEntriesDone() const { return jobDone_; }
    int JobEntriesTotal() const { return jobTotal_; }
    // The pages of the running (or last) job, in the order they move.
    const std::vector<int>& JobPages() const { return jobPages_; }

    // The state, under the names the window has always used.
    TFrameAssembler Rx;        // the reply being received
    bool ReplyValid = false;   // the last reply passed its check
    std::string TxCommand;     // the payload a step chose, then the whole command frame
    // Below 2000 the instrument, from 2000 up a Bluetooth dongle; 99 is idle.
    std::uint16_t Step = 0;
    std::uint16_t EntryCount = 0;  // entries still to move in a list transfer
    std::int32_t IdleTicks = 0;    // ticks since the sequencer last acted or sent
    bool SendPending = false;      // TxCommand goes out at the end of this tick
    bool AdvanceOnReply = false;   // the next valid reply moves Step on by one
    TDongleLineCollector DongleLine;
    std::string BtAddress;  // the Bluetooth address chosen for a dongle connection

    // What happened. OnProblem may run a nested event loop (a message box).
    Event<const std::string&> OnCommandSent;    // a command frame is going out
    Event<const std::string&> OnReplyFrame;     // a valid reply frame came in
    Event<std::uint16_t> OnStep;                // the step a tick (or a dongle line) acts on
    Event<Activity, bool> OnActivity;           // what the status line says, and whether shown
    Event<> OnAskingWhoIsThere;                 // step 0: the serial number is asked for
    Event<const std::string&> OnSerial;         // the instrument's number, as it answered
    Event<const InstrumentTime&> OnInstrumentTime;
    Event<const std::string&> OnCalibration;    // the calibration date's text
    Event<const std::string&> OnSoftwareVersion;
    Event<const std::string&> OnInstrumentType;
    Event<int, int> OnEntryStored;              // list, entry: a transfer's reply was stored
    Event<int, bool> OnTransferStarted;         // page, write
    Event<TransferEnd> OnTransferEnded;
    Event<const TDongleLineCollector::Line&> OnDongleLine;
    Event<> OnHandedOver;                       // through the dongle to the instrument
    Event<> OnHungUp;                           // the dongle is hung up: the owner may close
    Event<const std::string&> OnProblem;        // one message per incident (UTF-8 on Linux)

    // Commands out, replies in (the window has always had these as its own).
    void SendCommand(const std::string& text);
    void FrameCommand();
    void CheckFrame(const std::string& frame);
    void DispatchReply();
    void HandleSerialReply();
    void HandleTimeReply();
    void HandleRegisterReply();
    void HandleInfoReply();

  private:
    void RunStep();
    void RunTransferStep();
    void SendPayload(std::string payload, bool advanceOnReply);
    void SendFailed();
    void SetTimerInterval(int ms);
    void BeginTransfer(int page, bool write);
    bool NextQueuedTransfer();
    void EndTransfer(TransferEnd end);
    void DongleTick();
    void RunDongleStep();
    void ReportDongleSendError();
    void CollectDongleLine(char c);

    ConversationHost& host_;
    TCorruptBits& corruptBits_;
    std::string lastDongleLine_;  // the dongle's last complete line since the last command
    bool inTick_ = false;
    bool dongleSendFailing_ = false;  // a dongle command could not be sent, and it has been said
    bool setClockOnConnect_ = true;
    bool lastFrameGarbled_ = false;   // the last frame since a command failed its check
    // The job: the pages still to move after the running one, and the counts.
    std::vector<int> queuedPages_;
    bool jobWrite_ = false;
    bool transferring_ = false;
    int jobDone_ = 0;
    int jobTotal_ = 0;
    std::vector<int> jobPages_;
    std::optional<std::uint16_t> awaitedRegister_;  // the running transfer's command that is out
};

}  // namespace instrument
