#include "app/TRememberedPort.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kKey = QStringLiteral("Connection/ComPort");
}  // namespace

// The file the settings of this organisation and application have on this platform, found
// anew each time: the settings class would fix the user's folder once per process.
QString TRememberedPort::SettingsFile() {
    const QString organisation = QCoreApplication::organizationName();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') +
           (organisation.isEmpty() ? QString() : organisation + QLatin1Char('/')) +
           QCoreApplication::applicationName() + QStringLiteral(".conf");
}

int TRememberedPort::Load() const {
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    bool ok = false;
    const int number = settings.value(kKey).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

void TRememberedPort::Save(int comNumber) const {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(kKey, comNumber);
}
