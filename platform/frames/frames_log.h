// The logging category of the running frame path ("capture.frames"). Quiet by
// default: warnings only; detail with QT_LOGGING_RULES="capture.frames.debug=true".
#pragma once

#include <QLoggingCategory>

namespace frames {
Q_DECLARE_LOGGING_CATEGORY(lcFrames)
} // namespace frames
