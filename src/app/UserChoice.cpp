/*
 * AskUser answers each request either through the handler set with SetUserChoiceHandler or, when
 * none is set, with a modal Qt dialog over the active window. The handler is one function-local
 * static, so setting it changes every later call in the process, and an empty std::function brings
 * the dialogs back.
 */
#include "app/UserChoice.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

std::function<QString(const UserChoiceRequest&)>& Handler() {
    static std::function<QString(const UserChoiceRequest&)> handler;
    return handler;
}

const QString kCsvFiles = QStringLiteral("CSV files (*.csv);;All files (*)");

}  // namespace

void SetUserChoiceHandler(std::function<QString(const UserChoiceRequest&)> handler) {
    Handler() = std::move(handler);
}

QString AskUser(const UserChoiceRequest& request) {
    if (Handler()) {
        const auto handler = Handler();  // a handler may replace itself while it runs
        return handler(request);
    }
    // activeWindow can be null when no window of the program is active; the dialog then opens
    // without a parent.
    QWidget* parent = QApplication::activeWindow();
    switch (request.kind) {
        case UserChoiceRequest::Kind::Item: {
            bool ok = false;
            // Starts on the first item and takes no typed text; a cancelled dialog gives an empty
            // string, the same as choosing nothing.
            const QString item = QInputDialog::getItem(parent, request.title, request.text,
                                                       request.items, 0, false, &ok);
            return ok ? item : QString();
        }
        case UserChoiceRequest::Kind::OpenFile:
            return QFileDialog::getOpenFileName(parent, request.title, request.path, kCsvFiles);
        case UserChoiceRequest::Kind::SaveFile:
            return QFileDialog::getSaveFileName(parent, request.title, request.path, kCsvFiles);
        case UserChoiceRequest::Kind::Confirm: {
            QString shown = request.text;
            // CR LF pairs become plain line breaks before the text is shown as plain text.
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QMessageBox box(QMessageBox::NoIcon, request.title, shown,
                            QMessageBox::Yes | QMessageBox::No, parent);
            box.setTextFormat(Qt::PlainText);
            // Any answer but Yes, closing the box included, gives the empty string.
            return box.exec() == QMessageBox::Yes ? kUserSaidYes : QString();
        }
    }
    // Reached only for a kind outside the enum, which answers like a cancel.
    return {};
}
