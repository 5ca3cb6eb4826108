// The logging category of the form toolkit.
#include "platform/vcl/vcl_log.h"

namespace vcl {
Q_LOGGING_CATEGORY(lcVcl, "capture.vcl", QtWarningMsg)
} // namespace vcl
