// What the main window shows of the camera: status panel 0 names a lost device or a
// missing picture and is cleared when the camera is well again, and in the live
// state Preview is enabled whenever the live picture is not running, so the
// operator can always try again.
#include "Unit1.h"

#include "vcap/VCap.h"

#include <QAction>
#include <QPushButton>

namespace {

const QString NoPictureText = QStringLiteral("No picture from the camera");
const QString DisconnectedText = QStringLiteral("Camera disconnected");
// Freeze's own word for a stall; like the two above, it is wrong over a live picture.
const QString NoFrameText = QStringLiteral("The camera delivered no picture");

QString statusTextOf(TCameraStatus status) {
    switch (status) {
    case TCameraStatus::NoPicture:
        return NoPictureText;
    case TCameraStatus::Disconnected:
        return DisconnectedText;
    case TCameraStatus::Ok:
        break;
    }
    return QString();
}

} // namespace

void TForm1::VideoCapture1CameraStatus(QObject*) {
    showCameraState();
}

void TForm1::showCameraState() {
    const QString text = statusTextOf(VideoCapture1->cameraStatus());
    if (!text.isEmpty())
        setStatusText(0, text);
    else if (statusText(0) == NoPictureText || statusText(0) == DisconnectedText ||
             statusText(0) == NoFrameText)
        setStatusText(0, QString());

    // The camera's settings can be changed whenever one is bound, live or frozen.
    CameraSettings1->setEnabled(VideoCapture1->hasCameraControls());

    // A frozen frame shows: Preview is enabled already and stays so.
    if (Panel1->isVisibleTo(this))
        return;
    const bool stopped = !VideoCapture1->previewing();
    const bool previewFocused = focusWidget() == BitBtn2;
    Preview1->setEnabled(stopped);
    BitBtn2->setEnabled(stopped);
    // The next command stays one key away: Preview while nothing runs, Freeze once
    // the picture is back.
    if (stopped && focusWidget() == BitBtn1)
        BitBtn2->setFocus();
    else if (!stopped && previewFocused && BitBtn1->isEnabled())
        BitBtn1->setFocus();
}
