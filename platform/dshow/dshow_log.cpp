// The logging category of the media graph.
#include "platform/dshow/dshow_log.h"

namespace dshow {
Q_LOGGING_CATEGORY(lcDShow, "capture.dshow", QtWarningMsg)
} // namespace dshow
