// The logging category of the program (start-up, main window, saves) ("capture.app"). Quiet by
// default: warnings only; debug detail with QT_LOGGING_RULES="capture.app.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

// Makes a rule that turns on debug messages of a capture.* category turn on its info
// messages too, so "capture.*.debug=true" shows debug and everything above it (Qt
// alone would enable the debug level only). Other categories keep Qt's rules.
void installLogLevelFilter();
