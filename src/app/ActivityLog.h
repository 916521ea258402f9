#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TMainForm;

// `--log-activity`: tells what the window shows about its connection as it changes, one line
// per change: the activity line ("activity: Problem transmitting on COM33") and the serial-number
// box ("instrument: A1234"), so that a run without anyone watching the window (a script, a test
// machine) can follow it losing an instrument and finding it again.
class ActivityLog : public QObject {
    Q_OBJECT
  public:
    using LineHandler = std::function<void(const QString& line)>;

    ActivityLog(TMainForm& form, LineHandler onLine);

  private:
    void Look();

    TMainForm& form_;
    LineHandler onLine_;
    QString activity_;
    QString serial_;
    QTimer poll_;
};
