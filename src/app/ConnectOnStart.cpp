/*
 * Drives the main form at startup the way a user would, checking it every 50 ms. It picks the
 * requested COM port and presses Connect once that is possible, then waits for the form to return
 * to the idle step with an identified instrument. If asked, it then presses Read from Instrument
 * on the first page and waits for that read to finish. Every path ends in Finish, which passes an
 * empty string on success or a reason otherwise. An overall time limit cuts short any stage with a
 * reason naming where it stuck.
 */
#include "app/ConnectOnStart.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/TMainForm.h"
#include "app/TRadioGroup.h"
#include "instrument/SequencerTables.h"

namespace {

constexpr int kPollMs = 50;

}  // namespace

ConnectOnStart::ConnectOnStart(TMainForm& form, Settings settings, FinishedHandler onFinished)
    : QObject(&form), form_(form), settings_(settings), onFinished_(std::move(onFinished)) {
    connect(&poll_, &QTimer::timeout, this, [this] { Check(); });
    poll_.start(kPollMs);
    elapsed_.start();
}

bool ConnectOnStart::PressConnect(TMainForm& form, int comNumber) {
    // Port items are labelled with a space on each side, as in " 9 ".
    const qsizetype index = form.CommsRG->Items().indexOf(QStringLiteral(" %1 ").arg(comNumber));
    QAbstractButton* item = form.CommsRG->ItemButton(static_cast<int>(index));
    // Returns false while no button comes back or the group is disabled, so the next tick tries
    // again.
    if (item == nullptr || !form.CommsRG->isEnabled()) return false;
    item->click();
    // The port stays picked, so the next tick repeats the pick and tries Connect again.
    if (!form.ConnectButton->isEnabled()) return false;
    form.ConnectButton->click();
    return true;
}

// Identified means the form is idle and the serial box holds text that does not begin with '?'.
bool ConnectOnStart::Identified(const TMainForm& form) {
    const QString serial = form.SerialEB->text();
    return form.Step == instrument::kIdleStep && !serial.isEmpty() &&
           !serial.startsWith(QLatin1Char('?'));
}

bool ConnectOnStart::PressTransfer(TMainForm& form, int page, bool write) {
    // A page with no transfer defined cannot be pressed.
    if (instrument::TransferOfPage(page) == nullptr) return false;
    form.TabbedNotebook1->setCurrentIndex(page);
    QPushButton* button = write ? form.SendButton : form.RetrieveButton;
    if (!button->isEnabled()) return false;
    button->click();
    // Succeeds only if the click actually moved the form out of the idle step.
    return form.Step != instrument::kIdleStep;
}

bool ConnectOnStart::TransferDone(const TMainForm& form) {
    // Idle with no entries left means the read ran to the end.
    return form.Step == instrument::kIdleStep && form.EntryCount == 0;
}

void ConnectOnStart::Check() {
    // The limit is checked first on every tick, ahead of any stage that might be about to succeed.
    if (std::chrono::milliseconds(elapsed_.elapsed()) >= settings_.limit) {
        Finish(TimeOutReason());
        return;
    }
    switch (stage_) {
        case Stage::WaitingForPort:
            if (PressConnect(form_, settings_.comNumber)) stage_ = Stage::Connecting;
            return;
        case Stage::Connecting:
            // Still connecting: wait for the next tick.
            if (form_.Step != instrument::kIdleStep) return;
            // Back at rest without a serial number: the port could not be used at all.
            if (!Identified(form_))
                Finish(QStringLiteral("COM %1 could not be used (%2)")
                           .arg(settings_.comNumber)
                           .arg(form_.ActivityLabel->text()));
            else if (!settings_.readFirstPage)
                Finish({});
            else if (PressTransfer(form_, 0, false))
                stage_ = Stage::Reading;
            else
                Finish(QStringLiteral("Read from Instrument could not be pressed"));
            return;
        case Stage::Reading:
            // Still reading: wait for the next tick.
            if (form_.Step != instrument::kIdleStep) return;
            // A read that lost the instrument falls back to connecting again and comes to rest
            // with entries still to read.
            Finish(TransferDone(form_)
                       ? QString()
                       : QStringLiteral("the read from the instrument stopped with %1 entries "
                                        "left")
                             .arg(form_.EntryCount));
            return;
        case Stage::Finished:
            return;
    }
}

// Builds the time-out message for the current stage, with the limit given in seconds. For example,
// 60000 ms becomes " within 60 s" and 1500 ms becomes " within 1.5 s".
QString ConnectOnStart::TimeOutReason() const {
    const QString within =
        QStringLiteral(" within %1 s").arg(static_cast<double>(settings_.limit.count()) / 1000.0);
    const QString com = QStringLiteral("COM %1").arg(settings_.comNumber);
    switch (stage_) {
        case Stage::WaitingForPort:
            return com + QStringLiteral(" did not appear in the port list") + within;
        case Stage::Connecting:
            // A serial starting with '?' at this point is taken to mean nothing answered.
            if (form_.SerialEB->text().startsWith(QLatin1Char('?')))
                return QStringLiteral("no instrument answered on ") + com + within;
            return QStringLiteral("the instrument on ") + com +
                   QStringLiteral(" did not finish connecting") + within;
        case Stage::Reading:
            return QStringLiteral("the read from the instrument was not finished") + within +
                   QStringLiteral(" (%1 entries left)").arg(form_.EntryCount);
        case Stage::Finished:
            break;
    }
    return {};
}

void ConnectOnStart::Finish(const QString& failure) {
    // The stage is set before the handler runs, so any tick still queued returns at once.
    stage_ = Stage::Finished;
    poll_.stop();
    if (onFinished_) onFinished_(failure);
}
