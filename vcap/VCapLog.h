// The logging category of the capture control ("capture.vcap"). Quiet by default: warnings
// only; debug detail with QT_LOGGING_RULES="capture.vcap.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVCap)
