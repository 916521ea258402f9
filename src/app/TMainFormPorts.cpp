// The COM port list, rebuilt every second from the ports present until a port is opened (and
// again while the one opened has been given up), and the opening of the port chosen.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/MessageBox.h"
#include "app/TMainForm.h"
#include "app/TRadioGroup.h"
#include "ports/CvPortComms.h"
#include "ports/PortToolTip.h"

namespace {

constexpr int kHighestComNumber = 255;

QString ItemText(int comNumber) {
    return QStringLiteral(" %1 ").arg(comNumber);
}

bool SameList(const QStringList& items, const TComPortList& ports) {
    if (items.size() != static_cast<qsizetype>(ports.size())) return false;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (StrToInt(items[i].trimmed().toStdString()) != ports[static_cast<std::size_t>(i)])
            return false;
    return true;
}

}  // namespace

void TMainForm::Timer2Timer() {
    RefreshComPorts();
}

void TMainForm::RefreshComPorts() {
    // A port given up stays open until another is chosen, and the list goes on showing the
    // ports plugged in meanwhile: the right one may be among them.
    const bool portInUse = SioComPort1.Open() && NoAnswerWatch.GaveUpOn() == 0;
    if (portInUse || !CommsRG->isEnabled()) return;
    // Disabled while it is rebuilt; a focused item gets its focus back afterwards.
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused != nullptr && CommsRG->isAncestorOf(focused);
    CommsRG->setEnabled(false);
    try {
        const TComPortList ports = GetComPorts();
        if (!SameList(CommsRG->Items(), ports)) {
            // The user's choice stays chosen; until there is one, the port that last reached an
            // instrument is chosen for them (and only once).
            const int remembered = SelectedComNumber() != 0 ? SelectedComNumber() : preselectPort_;
            CommsRG->SetItemIndex(-1);
            QStringList items;
            int selected = -1;
            for (std::size_t i = 0; i < ports.size(); ++i) {
                items.append(ItemText(ports[i]));
                if (remembered != 0 && ports[i] == remembered) selected = static_cast<int>(i);
            }
            CommsRG->SetItems(items);
            CommsRG->SetItemIndex(selected);
            if (selected >= 0) preselectPort_ = 0;
            SearchButton->setEnabled(CommsRG->ItemIndex() >= 0);
            ConnectButton->setEnabled(SearchButton->isEnabled());
        }
        UpdateComPortHints();
    } catch (...) {
        // A port that cannot be read leaves the list as it was, until the next refresh.
    }
    CommsRG->setEnabled(true);
    if (hadFocus) CommsRG->setFocus();
}

// Each item's tool tip tells which device it stands for and what that is, so that a Linux user
// knows which plug a number is, and why this user may not open it when the device's permissions
// say so.
void TMainForm::UpdateComPortHints() {
    const std::vector<TSioSerialCommEntry> entries = SerialCommEntries();
    const QStringList& items = CommsRG->Items();
    listedDevices_.clear();
    for (const TSioSerialCommEntry& entry : entries)
        listedDevices_[entry.ComNumber] = entry.DevicePath;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int number = StrToIntDef(items[i].trimmed().toStdString(), 0);
        for (const TSioSerialCommEntry& entry : entries)
            if (entry.ComNumber == number)
                CommsRG->SetItemHint(static_cast<int>(i),
                                     QString::fromStdString(PortToolTip(entry)));
    }
}

int TMainForm::SelectedComNumber() const {
    const int index = CommsRG->ItemIndex();
    if (index < 0 || index >= CommsRG->Items().size()) return 0;
    const int number = StrToIntDef(CommsRG->Items()[index].trimmed().toStdString(), 0);
    return number >= 1 && number <= kHighestComNumber ? number : 0;
}

void TMainForm::CommsRGClick() {
    SearchButton->setEnabled(CommsRG->ItemIndex() >= 0);
    ConnectButton->setEnabled(SearchButton->isEnabled());
    preselectPort_ = 0;
    // Another port chosen once the open one has been given up: that one closes and Connect
    // starts on the new one. The same port again keeps it asking.
    const int givenUp = NoAnswerWatch.GaveUpOn();
    if (givenUp != 0 && SelectedComNumber() != givenUp) LeaveGivenUpPort();
}

// --- The way out of a port where no instrument answers ------------------------------------

void TMainForm::SetUpPortWatch() {
    preselectPort_ = RememberedPort.Load();
    NoAnswerWatch.OnGiveUp = [this](int) { GiveUpPort(); };
    // Each follows the window's own handler of the same signal.
    connect(ConnectButton, &QPushButton::clicked, this, [this] { WatchConnectedPort(); });
    connect(SearchButton, &QPushButton::clicked, this, [this] { NoAnswerWatch.Stop(); });
    connect(SerialEB, &QLineEdit::textChanged, this, [this] { NoteInstrumentAnswer(); });
}

void TMainForm::WatchConnectedPort() {
    // Connect has opened the port when it has locked the list.
    if (SioComPort1.Open() && !CommsRG->isEnabled()) NoAnswerWatch.Start(SioComPort1.ComNumber());
}

void TMainForm::NoteInstrumentAnswer() {
    if (!InstrumentIdentified() || !SioComPort1.Open()) return;
    NoAnswerWatch.Answered();
    // Locked while the port is open, as Connect left it, even if an answer came late.
    CommsRG->setEnabled(false);
    RememberedPort.Save(SioComPort1.ComNumber());
}

void TMainForm::GiveUpPort() {
    CommsRG->setEnabled(true);
    ShowGivenUpPort();
}

void TMainForm::ShowGivenUpPort() {
    const int port = NoAnswerWatch.GaveUpOn();
    if (port == 0) return;
    ActivityLabel->setText(TNoAnswerWatch::Message(port));
    ActivityLabel->show();
}

void TMainForm::LeaveGivenUpPort() {
    NoAnswerWatch.Stop();
    // Nothing more is asked until Connect starts on the port now chosen.
    Timer1->stop();
    CloseSerialPort();
    ActivityLabel->hide();
}

// Opens the port chosen, unless a port has been opened before (the list is then disabled).
void TMainForm::OpenChosenPort(int comNumber) {
    if (!CommsRG->isEnabled()) return;
    try {
        SioComPort1.SetComNumber(static_cast<std::uint16_t>(comNumber));
        SioComPort1.SetOpen(true);
        SioSLController1.SetMonitoring(true);
        CommsRG->setEnabled(false);
        portTrouble_.Opened();
    } catch (...) {
        // The device the list showed for the number, even if it has gone since.
        const auto listed = listedDevices_.find(comNumber);
        const std::string trouble =
            listed != listedDevices_.end()
                ? portTrouble_.OpenFailed(listed->second, std::current_exception())
                : portTrouble_.OpenFailed(comNumber, std::current_exception());
        ShowMessage(QStringLiteral("Problem opening COM port") + QString::fromStdString(trouble));
    }
}
