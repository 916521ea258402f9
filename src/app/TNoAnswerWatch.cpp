/*
 * Start arms a single-shot timer for one port, and Answered or Stop halts it and clears that port;
 * if the timer runs out, the port is marked given up and OnGiveUp is called with it.
 */
#include "app/TNoAnswerWatch.h"

TNoAnswerWatch::TNoAnswerWatch(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(kLimit);
    connect(&timer_, &QTimer::timeout, this, [this] {
        gaveUp_ = true;
        if (OnGiveUp) OnGiveUp(port_);
    });
}

void TNoAnswerWatch::Start(int comNumber) {
    port_ = comNumber;
    gaveUp_ = false;
    timer_.start();
}

void TNoAnswerWatch::Answered() {
    timer_.stop();
    port_ = 0;
    gaveUp_ = false;
}

QString TNoAnswerWatch::Message(int comNumber) {
    return QStringLiteral("No instrument on COM%1; choose another port").arg(comNumber);
}
