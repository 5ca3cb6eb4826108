// The device's timestamp checked before the clock stands in for it.
#include "platform/frames/stream_clock.h"

#include "platform/frames/frames_log.h"

#include <chrono>

namespace frames {

// Turns capture times into run-relative times in 100 ns units, remembering the last accepted
// device time so that a later one can't step backwards.
Ticks steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

Ticks StreamClock::streamTime(Ticks deviceTime, Ticks now, Ticks* used) {
    // With the run starting at 1,000,000 and now at 5,000,000, a first device time of 4,600,000
    // passes and gives 3,600,000. Equal times pass too.
    const bool sane = deviceTime > 0 && deviceTime <= now && now - deviceTime <= kTolerance &&
                      deviceTime >= lastDevice_;
    Ticks when = now;
    if (sane) {
        when = deviceTime;
        lastDevice_ = deviceTime;
    } else if (!fellBack_) {
        fellBack_ = true;
        qCWarning(lcFrames).nospace()
            << "device time " << deviceTime << " is not believable at " << now
            << " (100 ns); frames of this run without a believable one are timed on arrival";
    }
    if (used)
        *used = sane ? deviceTime : 0;
    return when > runStart_ ? when - runStart_ : 0;
}

} // namespace frames
