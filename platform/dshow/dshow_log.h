// The logging category of the media graph ("capture.dshow"). Quiet by default: warnings
// only; debug detail with QT_LOGGING_RULES="capture.dshow.debug=true".
#pragma once

#include <QLoggingCategory>

namespace dshow {
Q_DECLARE_LOGGING_CATEGORY(lcDShow)
} // namespace dshow
