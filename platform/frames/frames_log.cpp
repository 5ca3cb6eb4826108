// The logging category of the running frame path.
#include "platform/frames/frames_log.h"

namespace frames {
Q_LOGGING_CATEGORY(lcFrames, "capture.frames", QtWarningMsg)
} // namespace frames
