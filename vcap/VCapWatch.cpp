// What the camera does, for the operator: a running preview whose frames stop
// reaching the grabber counts as stalled, an aborted run and a lost device are
// remembered from the graph's events, and every change is raised as OnCameraStatus.
#include "VCapMedia.h"

#include <QTimer>

#include <chrono>

namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TCameraStatus TVideoCapture::cameraStatus() const {
    if (FDeviceAway)
        return TCameraStatus::Disconnected;
    if (FRunAborted || (FPreviewing && FStalled))
        return TCameraStatus::NoPicture;
    return TCameraStatus::Ok;
}

void TVideoCapture::restartFrameWatch() {
    FStalled = false;
    FFramesAtWatch = FGrabberCB ? FGrabberCB->samplesSeen() : 0;
    FLastFrameMs = nowMs();
    if (!FFrameWatch) {
        FFrameWatch = new QTimer(this);
        FFrameWatch->setObjectName(QStringLiteral("FFrameWatch"));
        FFrameWatch->setInterval(StallLimitMs / 4);
        connect(FFrameWatch, &QTimer::timeout, this, [this] { watchFrames(); });
    }
    FFrameWatch->start();
}

void TVideoCapture::watchFrames() {
    if (!FPreviewing) {
        FFrameWatch->stop();
        noteCameraStatus();
        return;
    }
    // Without a connected grabber no frame is counted, and none can be missed.
    if (FGrabberCB && FGrabFormat) {
        const std::uint32_t seen = FGrabberCB->samplesSeen();
        const std::int64_t now = nowMs();
        if (seen != FFramesAtWatch) {
            FFramesAtWatch = seen;
            FLastFrameMs = now;
            FStalled = false;
        } else if (now - FLastFrameMs >= StallLimitMs) {
            FStalled = true;
        }
    }
    noteCameraStatus();
}

void TVideoCapture::noteCameraStatus() {
    const TCameraStatus status = cameraStatus();
    if (status == FNotifiedStatus && FPreviewing == FNotifiedPreviewing)
        return;
    FNotifiedStatus = status;
    FNotifiedPreviewing = FPreviewing;
    fire(OnCameraStatus);
}

void TVideoCapture::acknowledgeCameraStatus() {
    if (FGraphEventDepth > 0)
        return;
    FNotifiedStatus = cameraStatus();
    FNotifiedPreviewing = FPreviewing;
}
