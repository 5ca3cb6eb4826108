// The logging category of the program (start-up, main window, saves).
#include "app/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "capture.app", QtWarningMsg)
