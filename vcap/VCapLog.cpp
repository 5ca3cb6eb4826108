// The logging category of the capture control.
#include "vcap/VCapLog.h"

Q_LOGGING_CATEGORY(lcVCap, "capture.vcap", QtWarningMsg)
