// Stream times for a run: from the device's own capture time when it is sane,
// else from the clock when the frame arrived, said once in the log per run.
#pragma once

#include "platform/frames/frame.h"

namespace frames {

// Now on the steady clock, the one the devices stamp with.
Ticks steadyNow();

class StreamClock {
public:
    // A device time further from the clock than this is not believed.
    static constexpr Ticks kTolerance = 10'000'000; // one second

    explicit StreamClock(Ticks runStart) : runStart_(runStart) {}

    // The frame's start time in the stream: its device time less the run's start
    // when the device time is set (not 0), not ahead of `now`, not more than a
    // second behind it and not before the previous frame's; otherwise `now` less the
    // run's start. Never negative. *used gets the device time taken, 0 for none.
    Ticks streamTime(Ticks deviceTime, Ticks now, Ticks* used = nullptr);
    bool fellBack() const { return fellBack_; }

private:
    Ticks runStart_;
    Ticks lastDevice_ = 0;
    bool fellBack_ = false;
};

} // namespace frames
