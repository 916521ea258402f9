// The window as the conversation's host: the engine reaches the port, the sequencer's timer, the
// serial number field and the grids through the link, and what it reports is painted on the
// labels, the lists and the message box. The buttons only start what the engine then runs.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/MessageBox.h"
#include "app/TMainForm.h"
#include "lists/grid/CvInterceptors.h"
#include "serial/dispatch/SioBaseDispatcher.h"

namespace {

// Converts the engine's byte strings into the text the window shows, through the same TStringGrid
// conversion the grids use, so frames, captions and list entries all read the same way.
QString Text(const std::string& text) {
    return TStringGrid::ToDisplay(text);
}

}  // namespace

// --- The link -----------------------------------------------------------------------------------

void TMainForm::ConversationLink::FlushInput() {
    // Each ConversationLink method forwards to a member of the form, so the engine reaches the
    // port, timer, serial field and grids only through this link.
    form_.SioComPort1.FlushInput();
}

void TMainForm::ConversationLink::WriteFrame(const std::string& frame) {
    form_.SioComPort1.WriteString(frame);
}

char TMainForm::ConversationLink::ReadChar() {
    return form_.SioComPort1.ReadChar();
}

int TMainForm::ConversationLink::ComNumber() const {
    return form_.SioComPort1.ComNumber();
}

void TMainForm::ConversationLink::ClosePort() {
    form_.CloseSerialPort();
}

// The isActive check matters because QTimer::start on a running timer restarts its countdown,
// which would push the next Tick further away on every call.
void TMainForm::ConversationLink::StartTimer() {
    if (!form_.Timer1->isActive()) form_.Timer1->start();
}

int TMainForm::ConversationLink::TimerInterval() const {
    return form_.Timer1->interval();
}

void TMainForm::ConversationLink::SetTimerInterval(int ms) {
    form_.Timer1->setInterval(ms);
}

// Runs pending Qt events so labels repaint and port events arrive while the engine waits; handlers
// such as Timer1Timer or SioComPort1TriggerAvail can therefore run inside this call.
void TMainForm::ConversationLink::PumpEvents() {
    QCoreApplication::processEvents();
}

// Turns the form's local clock into plain fields and drops milliseconds: 14:05:09.750 becomes hour
// 14, minute 5, second 9.
instrument::LocalTime TMainForm::ConversationLink::Now() const {
    const QDateTime now = form_.LocalClock();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

std::string TMainForm::ConversationLink::SerialText() const {
    return form_.SerialText();
}

void TMainForm::ConversationLink::SetSerialText(const std::string& text) {
    form_.SerialEB->setText(Text(text));
}

// Hands the engine the form's grid for that list index as a ListCells pointer.
ListCells* TMainForm::ConversationLink::List(int list) {
    return form_.Grid(list);
}

// A null dispatcher counts as the line still being there; only a dispatcher that reports a nonzero
// device-lost error makes this true.
bool TMainForm::ConversationLink::LineGone() const {
    const TSioBaseDispatcher* dispatcher = form_.SioComPort1.Dispatcher();
    return dispatcher != nullptr && dispatcher->DeviceLostError() != 0;
}

// --- What the conversation reports --------------------------------------------------------------

void TMainForm::ConnectConversation() {
    // Clearing the reply and dongle labels here means a new command is never shown beside the
    // previous command's answer.
    Conversation.OnCommandSent = [this](const std::string& frame) {
        OutLabel->setText(Text(frame));
        InLabel->clear();
        BlueLabel->clear();
    };
    Conversation.OnReplyFrame = [this](const std::string& frame) { InLabel->setText(Text(frame)); };
    Conversation.OnStep = [this](std::uint16_t step) {
        ConnectStepLabel->setText(QString::number(step));
    };
    // These two callbacks are bound to member functions, so their logic lives in ShowActivity and
    // ShowInstrumentTime below.
    Conversation.OnActivity = {this, &TMainForm::ShowActivity};
    Conversation.OnAskingWhoIsThere = [this] {
        SerialLabel->show();
        BluetoothPanel->hide();
    };
    Conversation.OnSerial = [this](const std::string&) { SerialLabel->show(); };
    Conversation.OnInstrumentTime = {this, &TMainForm::ShowInstrumentTime};
    Conversation.OnCalibration = [this](const std::string& date) {
        CalibLabel->setText(QStringLiteral("Calibrate before:  ") + Text(date));
    };
    Conversation.OnSoftwareVersion = [this](const std::string& caption) {
        SoftVerLabel->setText(Text(caption));
    };
    Conversation.OnInstrumentType = [this](const std::string& caption) {
        TypeLabel->setText(Text(caption));
    };
    // Only inquiry results add rows, and each adds one row to both lists in the same order, so a
    // row index means the same device in AddressLB and FriendlyLB; ChooseBluetoothDevice depends
    // on this.
    Conversation.OnDongleLine = [this](const TDongleLineCollector::Line& line) {
        if (line.InquiryResult) {
            AddressLB->addItem(Text(line.Address));
            FriendlyLB->addItem(Text(line.FriendlyName));
        }
        BlueLabel->setText(Text(line.Text));
    };
    // Blue marks a handed-over connection until ConnectButtonClick sets the colour back to black.
    Conversation.OnHandedOver = [this] { SetTypeLabelColour(Qt::blue); };
    // Hanging up closes the whole window, not just the Bluetooth panel.
    Conversation.OnHungUp = [this] {
        BluetoothPanel->hide();
        close();
    };
    Conversation.OnProblem = [](const std::string& text) { ShowMessage(QString::fromUtf8(text)); };
}

void TMainForm::ShowActivity(instrument::Activity activity, bool shown) {
    // On a port given up the conversation goes on asking; what the line needs to say there is
    // that nothing has answered.
    if (NoAnswerWatch.GaveUpOn() != 0) {
        ShowGivenUpPort();
        return;
    }
    // For None the label keeps whatever text it last had; only its visibility changes below.
    switch (activity) {
        case instrument::Activity::None:
            break;
        case instrument::Activity::Instrument:
            ActivityLabel->setText(QStringLiteral("Communicating with instrument"));
            break;
        case instrument::Activity::Dongle:
            ActivityLabel->setText(QStringLiteral("Communicating with dongle"));
            break;
        case instrument::Activity::TransmitProblem:
            // Names the open port, so a problem on port 3 reads "Problem transmitting on COM3".
            ActivityLabel->setText(QStringLiteral("Problem transmitting on COM") +
                                   QString::number(SioComPort1.ComNumber()));
            break;
    }
    ActivityLabel->setVisible(shown);
}

void TMainForm::ShowInstrumentTime(const instrument::InstrumentTime& time) {
    // An invalid time returns before any QDate or QTime is built from its fields.
    if (!time.IsValid()) {
        TimeLabel->setText(QStringLiteral("Bad instrument time"));
        return;
    }
    // The instrument's clock has no time zone: a time inside the hour that this computer skips
    // when its clocks go forward is shown all the same.
    const QDateTime when(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute),
                         Qt::UTC);
    // The format has no seconds field, so the instrument's seconds are not shown, and the month
    // name comes from the default QLocale.
    TimeLabel->setText(QStringLiteral("Instrument time:  ") +
                       QLocale().toString(when, QStringLiteral("dd-MMM-yyyy  hh:mm")));
}

void TMainForm::SetTypeLabelColour(const QColor& colour) {
    // The palette is copied, changed and set back because a widget's palette cannot be edited in
    // place.
    QPalette palette = TypeLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    TypeLabel->setPalette(palette);
}

// --- The sequencer's clock and the port's data event --------------------------------------------

void TMainForm::Timer1Timer() {
    // Each timer tick advances the engine's sequence; the interval itself is set by the engine
    // through the link.
    Conversation.Tick();
}

// The port argument is ignored; only the byte count goes to the engine.
void TMainForm::SioComPort1TriggerAvail(TSioPort, std::uint16_t Count) {
    Conversation.DataAvailable(Count);
}

// This wrapper and the ones after it keep the form's methods while the engine does the work.
void TMainForm::SendCommand(const std::string& Text) {
    Conversation.SendCommand(Text);
}

void TMainForm::FrameCommand() {
    Conversation.FrameCommand();
}

void TMainForm::CheckFrame(const std::string& Frame) {
    Conversation.CheckFrame(Frame);
}

void TMainForm::DispatchReply() {
    Conversation.DispatchReply();
}

void TMainForm::HandleSerialReply() {
    Conversation.HandleSerialReply();
}

void TMainForm::HandleTimeReply() {
    Conversation.HandleTimeReply();
}

void TMainForm::HandleRegisterReply() {
    Conversation.HandleRegisterReply();
}

void TMainForm::HandleInfoReply() {
    Conversation.HandleInfoReply();
}

bool TMainForm::HangingUp() const {
    return Conversation.HangingUp();
}

// --- The buttons that start it ------------------------------------------------------------------

void TMainForm::ConnectButtonClick() {
    const int comNumber = SelectedComNumber();
    // SelectedComNumber returns 0 when no port is usable, and then nothing is opened or started.
    if (comNumber == 0) return;
    // The port is opened before Connect so the engine's first command has a port to write to.
    OpenChosenPort(comNumber);
    Conversation.Connect();
    SetTypeLabelColour(Qt::black);
}

void TMainForm::SetTimeButtonClick() {
    Conversation.SetTime();
}

void TMainForm::StartTransfer(bool write) {
    // Passes a one-element list holding the current tab index, so only the visible page's list is
    // sent or retrieved.
    StartJob({TabbedNotebook1->currentIndex()}, write);
}

void TMainForm::SendButtonClick() {
    StartTransfer(true);
}

void TMainForm::RetrieveButtonClick() {
    StartTransfer(false);
}

void TMainForm::SearchButtonClick() {
    const int comNumber = SelectedComNumber();
    if (comNumber == 0) return;
    OpenChosenPort(comNumber);
    Conversation.SearchDongle();
    // Connect and Search stay disabled until AbandonButtonClick enables them again.
    ConnectButton->setEnabled(false);
    // The lists are emptied before the panel appears, so devices from an earlier search never mix
    // with new inquiry results.
    FriendlyLB->clear();
    AddressLB->clear();
    BlueLabel->clear();
    BluetoothPanel->show();
    TabbedNotebook1->hide();
    KeyPanel->hide();
    CoverPanel->show();
    SearchButton->setEnabled(false);
}

void TMainForm::ChooseBluetoothDevice(QListWidget* clicked) {
    const int index = clicked->currentRow();
    // The bound is checked against AddressLB even when FriendlyLB was clicked; both lists always
    // grow together, so they hold the same number of rows.
    if (index < 0 || index >= AddressLB->count()) return;
    (clicked == AddressLB ? FriendlyLB : AddressLB)->setCurrentRow(index);
    // The address is always taken from AddressLB and turned back from display text into the bytes
    // the engine expects.
    Conversation.ChooseDevice(TStringGrid::FromDisplay(AddressLB->item(index)->text()));
}

void TMainForm::AddressLBClick() {
    ChooseBluetoothDevice(AddressLB);
}

void TMainForm::FriendlyLBClick() {
    ChooseBluetoothDevice(FriendlyLB);
}

void TMainForm::AbandonButtonClick() {
    SearchButton->setEnabled(true);
    ConnectButton->setEnabled(true);
    BluetoothPanel->hide();
    ActivityLabel->hide();
}
