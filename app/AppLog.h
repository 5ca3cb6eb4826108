// The logging category of the program (start-up, main window, saves) ("capture.app"). Quiet by
// default: warnings only; debug detail with QT_LOGGING_RULES="capture.app.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
