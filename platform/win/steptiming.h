// Step timings of the paths an operator waits on (start-up, Freeze), logged under
// "capture.timing", which is off by default: QT_LOGGING_RULES="capture.timing.info=true"
// turns it on. Each step logs one line "CHAIN.STEP MILLISECONDS ms (cpu MILLISECONDS ms)":
// the time since the chain's previous step, and the part of it this thread ran on a
// processor (on a busy machine the first grows, the second hardly).
// bench/latency/run collects them. Off, a step costs one check of the category.
#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTiming)

class StepTimer {
public:
    // Starts the chain's clock (only when the category is on).
    explicit StepTimer(const char* chain);
    // Logs the time since the previous step (or the start) under `name`.
    void step(const char* name);
    bool running() const { return timer_.isValid(); }

private:
    const char* chain_;
    QElapsedTimer timer_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
};
