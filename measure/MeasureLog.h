// The logging category of the measurement view ("capture.measure"). Quiet by default: warnings
// only; debug detail with QT_LOGGING_RULES="capture.measure.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMeasure)
