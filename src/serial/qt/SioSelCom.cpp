/*
 * Asks the user to choose a serial port when the configured one is not valid. SelectComPort fills
 * a modal dialog with the numbers AvailablePortNumbers returns, shown as "COMn" entries. It
 * returns the chosen number, or nothing when the dialog is cancelled or the entry yields 0.
 */
#include "serial/qt/SioSelCom.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "serial/dispatch/SioComPortTable.h"
#include "serial/posix/SioPortChoice.h"

TSioSelComDialog::TSioSelComDialog(const std::vector<std::uint16_t>& numbers, QWidget* parent)
    : QDialog(parent), list_(new QComboBox(this)) {
    setWindowTitle("Select Port");
    setObjectName("SioSelComDialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The configured serial port is not valid.", this));
    layout->addWidget(new QLabel("Please choose another port.", this));
    for (std::uint16_t n : numbers) list_->addItem(QString("COM%1").arg(n));
    // With no ports, index -1 leaves the box with nothing selected, so its current text is empty.
    list_->setCurrentIndex(numbers.empty() ? -1 : 0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::uint16_t TSioSelComDialog::SelectedNumber() const {
    // The shown "COMn" text is parsed back into a number, so the entries must keep that form.
    return PortNumberFromEntry(list_->currentText().toStdString());
}

std::optional<std::uint16_t> SelectComPort() {
    TSioSelComDialog dialog(AvailablePortNumbers(SerialCommEntries(), TrialOpenDevice));
    // A result of 0 counts as no choice, for example when OK is pressed on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedNumber() == 0) return std::nullopt;
    return dialog.SelectedNumber();
}
