/*
 * Polls the main form every 50 ms and reports each change of the activity label and the serial box
 * through the handler.
 */
#include "app/ActivityLog.h"

#include <QLabel>
#include <QLineEdit>

#include "app/TMainForm.h"

namespace {

constexpr int kLookMs = 50;

}  // namespace

ActivityLog::ActivityLog(TMainForm& form, LineHandler onLine)
    : QObject(&form), form_(form), onLine_(std::move(onLine)) {
    connect(&poll_, &QTimer::timeout, this, [this] { Look(); });
    poll_.start(kLookMs);
}

void ActivityLog::Look() {
    const QString activity = form_.ActivityLabel->text();
    if (activity != activity_) {
        activity_ = activity;
        // An empty new text is remembered but not reported, so the next non-empty text counts as a
        // change.
        if (!activity.isEmpty()) onLine_(QStringLiteral("activity: ") + activity);
    }
    const QString serial = form_.SerialEB->text();
    if (serial != serial_) {
        serial_ = serial;
        if (!serial.isEmpty()) onLine_(QStringLiteral("instrument: ") + serial);
    }
}
