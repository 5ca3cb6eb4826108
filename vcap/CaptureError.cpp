// The capture control's error texts ("Error %x: ..."), their box, and the
// exception that ends a step that cannot go on.
#include "CaptureError.h"

#include "VCapStrings.h"
#include "platform/win/msgbox.h"

QString formatCaptureMessage(const QString& message, std::int32_t code) {
    QString text = message;
    const int at = text.indexOf(QLatin1String("%x"));
    if (at >= 0)
        text.replace(at, 2, QString::number(static_cast<std::uint32_t>(code), 16).toUpper());
    return text;
}

void ShowCaptureError(const QString& message, std::int32_t code) {
    MessageBox(GetForegroundWindow(), formatCaptureMessage(message, code), VCapStrings::SCaption,
               MB_OK | MB_ICONERROR);
}

void RaiseCaptureError(const QString& message, std::int32_t code) {
    ShowCaptureError(message, code);
    throw EVideoCaptureError(formatCaptureMessage(message, code));
}
