// TTimer over QTimer: ticks run exactly while Enabled and Interval > 0.
#include "timer.h"

// Relays an inner QTimer's timeout; the constructor and both setters go through update(), the one
// place that starts or stops it.
TTimer::TTimer(QObject* owner, const QString& name) : QObject(owner) {
    setObjectName(name);
    connect(&timer_, &QTimer::timeout, this, &TTimer::timeout);
    update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    update();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    update();
}

void TTimer::update() {
    // Stopping first covers the disabled and zero-interval cases.
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}
