// How the capture control reports a failed step: one modal error box captioned
// "DirectShow - Capture" at a time, and for aborting failures the control's own
// exception.
#pragma once

#include "platform/vcl/exception.h"

#include <QString>

#include <cstdint>

class EVideoCaptureError : public Exception {
public:
    using Exception::Exception;
};

// The message with "%x" replaced by the code's 32-bit pattern in upper-case hex
// without prefix or leading zeros; a message without it is returned unchanged.
QString formatCaptureMessage(const QString& message, std::int32_t code);

// Shows the formatted message in an error box owned by the foreground window and
// returns when it is closed. While a capture error box is open, a further error
// opens none (a box per fault would stack modal loops): it is logged with the
// number of errors the open box has held back.
void ShowCaptureError(const QString& message, std::int32_t code);
// The same box, then throws EVideoCaptureError with the formatted text.
[[noreturn]] void RaiseCaptureError(const QString& message, std::int32_t code);

// True while a capture error box is open; with a message, only while that
// message's box (any code) is the open one. GUI thread.
bool captureErrorBoxOpen(const QString& message = QString());
// Closes the open capture error box as its close command does, for an error that
// has passed; nothing when none is open. GUI thread.
void closeCaptureErrorBox();
