// TTimer over QTimer: ticks run exactly while Enabled and Interval > 0.
#include "timer.h"

TTimer::TTimer(QObject* owner, const QString& name) : QObject(owner) {
    setObjectName(name);
    connect(&timer_, &QTimer::timeout, this, &TTimer::timeout);
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Update();
}

void TTimer::Update() {
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}
