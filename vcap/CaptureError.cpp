// The capture control's error texts ("Error %x: ..."), their box (one at a time),
// and the exception that ends a step that cannot go on.
#include "CaptureError.h"

#include "VCapLog.h"
#include "VCapStrings.h"
#include "platform/win/msgbox.h"

namespace {

// The one capture error box that may be open, and what it has held back.
struct OpenBox {
    bool open = false;
    QString message; // as given, before its code was put in
    int heldBack = 0;
    MessageBoxCloser closer;
};

OpenBox& openBox() {
    static OpenBox box;
    return box;
}

} // namespace

QString formatCaptureMessage(const QString& message, std::int32_t code) {
    QString text = message;
    const int at = text.indexOf(QLatin1String("%x"));
    if (at >= 0)
        text.replace(at, 2, QString::number(static_cast<std::uint32_t>(code), 16).toUpper());
    return text;
}

void ShowCaptureError(const QString& message, std::int32_t code) {
    OpenBox& box = openBox();
    const QString text = formatCaptureMessage(message, code);
    if (box.open) {
        ++box.heldBack;
        qCWarning(lcVCap).noquote()
            << "capture error" << box.heldBack << "while its box is open, no further box:" << text;
        return;
    }
    box.open = true;
    box.message = message;
    box.heldBack = 0;
    MessageBox(GetForegroundWindow(), text, VCapStrings::SCaption, MB_OK | MB_ICONERROR,
               &box.closer);
    box.open = false;
    box.message.clear();
}

void RaiseCaptureError(const QString& message, std::int32_t code) {
    ShowCaptureError(message, code);
    throw EVideoCaptureError(formatCaptureMessage(message, code));
}

bool captureErrorBoxOpen(const QString& message) {
    const OpenBox& box = openBox();
    return box.open && (message.isEmpty() || box.message == message);
}

void closeCaptureErrorBox() {
    openBox().closer.close();
}
