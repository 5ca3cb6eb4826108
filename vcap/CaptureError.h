// How the capture control reports a failed step: one modal error box captioned
// "DirectShow - Capture", and for aborting failures the control's own exception.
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

// Shows the formatted message in an error box owned by the foreground window;
// returns when the operator has closed it.
void ShowCaptureError(const QString& message, std::int32_t code);
// The same box, then throws EVideoCaptureError with the formatted text.
[[noreturn]] void RaiseCaptureError(const QString& message, std::int32_t code);
