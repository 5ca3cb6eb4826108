// The "capture.timing" category and its step clock.
#include "steptiming.h"

#include <ctime>

Q_LOGGING_CATEGORY(lcTiming, "capture.timing", QtWarningMsg)

namespace {
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

StepTimer::StepTimer(const char* chain) : chain_(chain) {
    if (!lcTiming().isInfoEnabled())
        return;
    timer_.start();
    lastCpu_ = threadCpuNs();
}

void StepTimer::step(const char* name) {
    // A timer that was never started is invalid, so a chain built while the category was off stays
    // silent even if it is turned on later.
    if (!timer_.isValid())
        return;
    const qint64 now = timer_.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    qCInfo(lcTiming, "%s.%s %.2f ms (cpu %.2f ms)", chain_, name, double(now - last_) / 1e6,
           double(cpu - lastCpu_) / 1e6);
    // Both marks were taken before the line was logged, so the time spent logging counts towards
    // the next step.
    last_ = now;
    lastCpu_ = cpu;
}
