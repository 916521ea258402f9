#include "instrument/Conversation.h"

#include "base/EInOutError.h"
#include "base/ErrorInfo.h"
#include "instrument/CommandFrame.h"
#include "instrument/FrameCheck.h"
#include "instrument/RegisterMap.h"
#include "instrument/SequencerTables.h"
#include "lists/ListModel.h"
#include "serial/errors/SioExcept.h"

namespace instrument {

namespace {

// Bytes from the line are single characters of the instrument's 8-bit set; messages are UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

}  // namespace

TConversation::TConversation(ConversationHost& host, TCorruptBits& corruptBits)
    : host_(host), corruptBits_(corruptBits) {}

// --- What the buttons start ---------------------------------------------------------------------

void TConversation::Connect(bool setClock) {
    EndTransfer(TransferEnd::Replaced);
    host_.StartTimer();
    Step = 0;
    setClockOnConnect_ = setClock;
    SetTimerInterval(kStartMs);
}

void TConversation::SetTime() {
    EndTransfer(TransferEnd::Replaced);
    Step = kSetClockStep;
    setClockOnConnect_ = true;
    SetTimerInterval(kStartMs);
}

bool TConversation::StartTransfer(int page, bool write) {
    return StartTransfers({page}, write);
}

bool TConversation::StartTransfers(const std::vector<int>& pages, bool write) {
    int total = 0;
    for (const int page : pages) {
        const TransferList* transfer = TransferOfPage(page);
        if (transfer == nullptr) return false;
        total += transfer->StartCount;
    }
    if (pages.empty()) return false;
    EndTransfer(TransferEnd::Replaced);
    queuedPages_.assign(pages.begin() + 1, pages.end());
    jobWrite_ = write;
    jobDone_ = 0;
    jobTotal_ = total;
    jobPages_ = pages;
    BeginTransfer(pages.front(), write);
    SetTimerInterval(kStartMs);
    return true;
}

void TConversation::BeginTransfer(int page, bool write) {
    const TransferList* transfer = TransferOfPage(page);
    Step = write ? transfer->WriteStep : transfer->ReadStep;
    EntryCount = transfer->StartCount;
    transferring_ = true;
    // A command still out belongs to what ran before; its reply is no entry of this transfer.
    awaitedRegister_.reset();
    OnTransferStarted(page, write);
}

// The next page of the job, if any, takes over where the last one ended.
bool TConversation::NextQueuedTransfer() {
    if (!transferring_ || queuedPages_.empty()) return false;
    const int page = queuedPages_.front();
    queuedPages_.erase(queuedPages_.begin());
    BeginTransfer(page, jobWrite_);
    return true;
}

void TConversation::EndTransfer(TransferEnd end) {
    if (!transferring_) return;
    transferring_ = false;
    queuedPages_.clear();
    OnTransferEnded(end);
}

void TConversation::SearchDongle() {
    EndTransfer(TransferEnd::Replaced);
    host_.StartTimer();
    SetTimerInterval(kStartMs);
    Step = kSearchStep;
    dongleSendFailing_ = false;
    DongleLine.Clear();
    lastDongleLine_.clear();
}

void TConversation::ChooseDevice(const std::string& address) {
    EndTransfer(TransferEnd::Replaced);
    host_.StartTimer();
    BtAddress = address;
    Step = kDongleConnectStep;
    SetTimerInterval(kDongleAnsweredMs);
}

void TConversation::HangUp() {
    EndTransfer(TransferEnd::Replaced);
    host_.StartTimer();
    SetTimerInterval(kStartMs);
    Step = kHangUpStep;
    dongleSendFailing_ = false;
}

void TConversation::LineLost() {
    // A hang-up cannot reach a dongle that is gone: it counts as done, and the owner may close.
    if (HangingUp()) {
        Step = kCloseStep;
        RunDongleStep();
        ++Step;
        return;
    }
    // In the dongle's other steps a failed send is the dongle's to report, once, and the step
    // waits to be tried again: its next send finds the line gone by itself.
    if (Step >= kFirstDongleStep) return;
    SendFailed();
}

bool TConversation::Idle() const {
    return Step == kIdleStep;
}

bool TConversation::Identified() const {
    const std::string serial = host_.SerialText();
    return Idle() && !serial.empty() && serial.front() != '?';
}

bool TConversation::HangingUp() const {
    return Step >= kHangUpStep && Step <= kCloseStep;
}

bool TConversation::Transferring() const {
    return transferring_;
}

// --- The sequencer ------------------------------------------------------------------------------

// A new interval restarts the timer's count; the same interval again changes nothing. So a line
// that keeps bringing frames in cannot hold the next tick off for ever by setting its 20 ms anew.
void TConversation::SetTimerInterval(int ms) {
    if (host_.TimerInterval() != ms) host_.SetTimerInterval(ms);
}

void TConversation::Tick() {
    // A message box opened by a tick runs its own event loop; the timer must not start another
    // tick inside it (it would send the same step twice and then skip one).
    if (inTick_) return;
    inTick_ = true;
    struct EndOfTick {
        bool& flag;
        ~EndOfTick() { flag = false; }
    } endOfTick{inTick_};
    if (Step >= kFirstDongleStep) {
        DongleTick();
        return;
    }
    ++IdleTicks;
    // Waiting for a reply: act once it has come, or after ten ticks without one.
    if (!ReplyValid && IdleTicks < kTicksBeforeGivingUp && host_.TimerInterval() <= kAwaitReplyMs)
        return;
    OnStep(Step);
    IdleTicks = 0;
    AdvanceOnReply = false;
    if (!ReplyValid) {
        // No valid reply to the last command: ask who is there again.
        const TransferEnd end = host_.LineGone()      ? TransferEnd::LineLost
                                : lastFrameGarbled_ ? TransferEnd::Garbled
                                                    : TransferEnd::Silence;
        SetTimerInterval(kStartMs);
        Step = 0;
        // Said once the state is settled, so that whoever hears it may start anew.
        EndTransfer(end);
    }
    RunStep();
    host_.PumpEvents();
    if (!SendPending) return;
    SendPending = false;
    try {
        FrameCommand();
    } catch (const EBadId&) {
        SendFailed();
        return;
    } catch (const EInOutError&) {
        SendFailed();
        return;
    }
    IdleTicks = 0;
    SetTimerInterval(Step == kIdleStep ? kIdlePollMs : kAwaitReplyMs);
    OnActivity(Activity::Instrument, host_.TimerInterval() == kAwaitReplyMs);
}

// The port cannot be used: let it go and try again at the clock poll's pace.
void TConversation::SendFailed() {
    IdleTicks = 0;
    Step = kIdleStep;
    SetTimerInterval(kIdlePollMs);
    OnActivity(Activity::TransmitProblem, true);
    host_.ClosePort();
    EndTransfer(TransferEnd::LineLost);
}

void TConversation::SendPayload(std::string payload, bool advanceOnReply) {
    TxCommand = std::move(payload);
    SendPending = true;
    AdvanceOnReply = advanceOnReply;
}

void TConversation::RunStep() {
    if (Step == 0) {
        host_.SetSerialText(kAskingForSerial);
        OnAskingWhoIsThere();
    }
    // Identifying without setting the clock goes from the serial number straight to reading it.
    if (Step == kSetClockStep && !setClockOnConnect_) ++Step;
    if (Step == kSetClockStep) {
        const LocalTime now = host_.Now();
        SendPayload(ClockPayload(now.year, now.month, now.day, now.hour, now.minute, now.second),
                    true);
    } else if (Step == kLastConnectStep) {
        Step = kIdleStep;
    } else if (Step == kIdleStep) {
        SendPayload(std::string(*FixedStepPayload(Step)), false);
        SetTimerInterval(kIdlePollMs);
    } else if (const auto payload = FixedStepPayload(Step)) {
        SendPayload(std::string(*payload), true);
    } else {
        RunTransferStep();
    }
}

void TConversation::RunTransferStep() {
    const auto step = TransferOfStep(Step);
    if (!step) return;
    if (EntryCount == 0) {
        Step = kIdleStep;
        // A job goes straight on to its next list, in this same tick.
        if (!NextQueuedTransfer()) {
            EndTransfer(TransferEnd::Complete);
            return;
        }
        RunTransferStep();
        return;
    }
    --EntryCount;
    const TransferEntry entry = EntryOfTransfer(*step->Transfer, EntryCount);
    if (!step->Write) {
        SendPayload(ReadPayload(entry.Register), false);
        awaitedRegister_ = entry.Register;
        return;
    }
    // An entry whose text cannot be read is skipped; the next tick takes the next one.
    ListCells* cells = host_.List(entry.List);
    if (cells == nullptr || entry.Entry >= cells->RowCount()) return;
    SendPayload(WritePayload(entry, cells->Cell(entry.Entry)), false);
    awaitedRegister_ = entry.Register;
}

// --- Commands out, replies in -------------------------------------------------------------------

void TConversation::SendCommand(const std::string& text) {
    OnCommandSent(text);
    Rx.RxBuffer.clear();
    lastDongleLine_.clear();
    // Cleared before the port is touched, so that a send that fails never leaves the reply
    // of the previous command standing as if it answered this one.
    ReplyValid = false;
    lastFrameGarbled_ = false;
    Rx.FrameStarted = false;
    try {
        host_.FlushInput();
        host_.WriteFrame(text);
    } catch (const EBadId&) {
        throw;
    } catch (const EInOutError&) {
        throw;
    } catch (...) {
        const ErrorInfo error = DescribeCurrentException();
        OnProblem("Problem transmitting on COM" + std::to_string(host_.ComNumber()) + ":\r\n" +
                  error.message + " (" + error.kind + ")");
    }
}

void TConversation::FrameCommand() {
    TxCommand = instrument::FrameCommand(host_.SerialText(), TxCommand);
    SendCommand(TxCommand);
}

void TConversation::DataAvailable(std::uint16_t count) {
    try {
        for (std::uint16_t i = 0; i < count; ++i) {
            const char c = host_.ReadChar();
            // A dongle's lines are read before the frame logic sees the same character.
            if (Step >= kFirstDongleStep) CollectDongleLine(c);
            if (!Rx.Feed(c)) continue;
            CheckFrame(Rx.RxBuffer);
            if (ReplyValid) DispatchReply();
            // Whatever else is on the line belongs to no command: the next one starts clean.
            host_.FlushInput();
            if (Step < kIdleStep) SetTimerInterval(kReplyPacingMs);
        }
    } catch (...) {
        OnProblem("Problem " + Latin1ToUtf8(Rx.RxBuffer));
    }
}

void TConversation::CheckFrame(const std::string& frame) {
    ReplyValid = instrument::CheckFrame(frame, host_.SerialText());
    lastFrameGarbled_ = !ReplyValid;
}

void TConversation::DispatchReply() {
    OnReplyFrame(Rx.RxBuffer);
    const char type = ReplyType(Rx.RxBuffer);
    // One step on per command: a second valid frame in the same reply moves nothing further.
    // A reply that comes late, once the dongle's steps have begun, must not skip one of them.
    if (AdvanceOnReply && Step < kFirstDongleStep) {
        ++Step;
        AdvanceOnReply = false;
    }
    switch (type) {
        case 'Q':
            HandleSerialReply();
            break;
        case 'E':
        case 'D':
            HandleTimeReply();
            break;
        case '3':
        case '2':
            HandleRegisterReply();
            break;
        case 'a':
            HandleInfoReply();
            break;
        default:
            break;
    }
}

void TConversation::HandleSerialReply() {
    const std::string serial = SerialOfReply(Rx.RxBuffer);
    host_.SetSerialText(serial);
    OnSerial(serial);
}

void TConversation::HandleTimeReply() {
    OnInstrumentTime(TimeOfReply(Rx.RxBuffer));
}

void TConversation::HandleRegisterReply() {
    const RegisterReply reply = RegisterOfReply(Rx.RxBuffer);
    // Only the reply to the running transfer's own command moves that transfer on; a late one
    // to a transfer that was replaced is stored all the same.
    const bool answersTransfer = transferring_ && awaitedRegister_ == reply.Register;
    if (answersTransfer) awaitedRegister_.reset();
    if (reply.Register == kCalibrationRegister) {
        OnCalibration(DecodeEntry(reply.Data));
    } else if (const auto entry = EntryOfRegister(reply.Register)) {
        const std::string text = IsAddressRegister(reply.Register) ? DecodeAddress(reply.Data)
                                                                   : DecodeEntry(reply.Data);
        if (ListCells* cells = host_.List(entry->List)) {
            ::StoreEntry(*cells, corruptBits_, entry->List, entry->Entry, text);
            if (answersTransfer) ++jobDone_;
            OnEntryStored(entry->List, entry->Entry);
        }
    }
    // The company name is the last register of all: whatever transfer runs ends here. When it
    // answers the transfer's own command, a job goes on with its next list; a late one, to a
    // command of a transfer that another press replaced, cuts the running one short.
    if (reply.Register == kCompanyRegister) {
        Step = kIdleStep;
        if (!answersTransfer)
            EndTransfer(TransferEnd::Replaced);
        else if (!NextQueuedTransfer())
            EndTransfer(TransferEnd::Complete);
    }
}

void TConversation::HandleInfoReply() {
    const InfoReply reply = InfoOfReply(Rx.RxBuffer);
    if (reply.Code == kInfoSoftwareVersion)
        OnSoftwareVersion(SoftwareVersionCaption(reply));
    else if (reply.Code == kInfoInstrumentType)
        OnInstrumentType(InstrumentTypeCaption(reply));
}

// --- The Bluetooth dongle -----------------------------------------------------------------------
// Searching for devices, connecting to the one chosen, and hanging up before the owner closes:
// steps from 2000 up on the same timer.

void TConversation::DongleTick() {
    SetTimerInterval(kDongleStepMs);
    OnActivity(Activity::Dongle, true);
    try {
        RunDongleStep();
        dongleSendFailing_ = false;
    } catch (const EBadId&) {
        ReportDongleSendError();
        // The same step is tried again on the next tick. A hang-up cannot reach a dongle that
        // is gone, so that step counts as done: the owner still closes.
        if (!HangingUp()) return;
    } catch (const EInOutError&) {
        ReportDongleSendError();
        if (!HangingUp()) return;
    }
    if (Step >= kFirstDongleStep) ++Step;
}

// One message for a run of failed sends, not one for every tick while the port stays unusable.
void TConversation::ReportDongleSendError() {
    const ErrorInfo error = DescribeCurrentException();
    if (dongleSendFailing_) return;
    dongleSendFailing_ = true;
    OnProblem(error.message);
}

void TConversation::RunDongleStep() {
    if (const auto command = DongleCommand(Step)) {
        SendCommand(std::string(*command));
    } else if (Step == kInquiryWaitStep) {
        --Step;  // waits here while the inquiry's results come in
    } else if (Step == kHandOverStep) {
        Step = 0;
        SetTimerInterval(kStartMs);
        OnHandedOver();
    } else if (Step == kCloseStep) {
        BtAddress.clear();
        OnActivity(Activity::None, false);
        OnHungUp();
    }
}

void TConversation::CollectDongleLine(char c) {
    OnStep(Step);
    const TDongleLineCollector::Line line = DongleLine.Feed(c, lastDongleLine_);
    if (!line.Ended) return;
    if (!line.InquiryResult && line.Acknowledged) SetTimerInterval(kDongleAnsweredMs);
    lastDongleLine_ = line.Text;
    OnDongleLine(line);
}

}  // namespace instrument
