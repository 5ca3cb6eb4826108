// The grab tap's one call per frame.
#include "platform/frames/grab_tap.h"

namespace frames {

bool GrabTap::process(FrameRef& frame) {
    if (isShut())
        return false;
    tap_(*frame);
    return true;
}

} // namespace frames
