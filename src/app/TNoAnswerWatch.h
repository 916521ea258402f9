#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

// The way out of a port where no instrument answers. Connect opens the chosen port and locks
// the COM list while the instrument is asked who it is; a wrong port would keep it locked for
// good. The watch starts when Connect has opened a port and gives that port up once no
// instrument has answered within the limit: the window then says so and unlocks the list.
// An answer ends the watch, and so does closing the port.
class TNoAnswerWatch : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kLimit{30000};

    explicit TNoAnswerWatch(QObject* parent = nullptr);

    // The time an instrument has to answer (tests shorten it).
    void SetLimit(std::chrono::milliseconds limit) { timer_.setInterval(limit); }

    // Connect has opened (or kept) this port: the wait starts, or starts again.
    void Start(int comNumber);
    // An instrument has answered: nothing more to watch.
    void Answered();
    // The port has been closed: nothing more to watch either.
    void Stop() { Answered(); }

    int WaitingOn() const { return timer_.isActive() ? port_ : 0; }
    int GaveUpOn() const { return gaveUp_ ? port_ : 0; }

    // What the status line says about a port given up.
    static QString Message(int comNumber);

    // Called once a port has been given up, with its COM number.
    std::function<void(int)> OnGiveUp;

  private:
    QTimer timer_;
    int port_ = 0;
    bool gaveUp_ = false;
};
