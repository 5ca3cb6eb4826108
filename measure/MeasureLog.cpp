// The logging category of the measurement view.
#include "measure/MeasureLog.h"

Q_LOGGING_CATEGORY(lcMeasure, "capture.measure", QtWarningMsg)
