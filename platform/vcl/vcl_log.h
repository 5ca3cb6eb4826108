// The logging category of the form toolkit ("capture.vcl"). Quiet by default: warnings
// only; debug detail with QT_LOGGING_RULES="capture.vcl.debug=true".
#pragma once

#include <QLoggingCategory>

namespace vcl {
Q_DECLARE_LOGGING_CATEGORY(lcVcl)
} // namespace vcl
