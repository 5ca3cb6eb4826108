// Running and stopping the preview graph, and the graph's events: an error abort
// is passed on and stops the dead run, a lost device stops the preview and gets one
// restart attempt, and its return runs a wanted preview again.
#include "VCapMedia.h"

#include "CaptureError.h"
#include "VCapStrings.h"

#include <QScopeGuard>

using namespace VCapStrings;

bool TVideoCapture::StartPreview() {
    if (FGraph && FPreviewing)
        return true;
    // Asked for, the preview stays wanted when this start fails (the device is away,
    // the stream refused): the device's return runs it then.
    if (FGraph)
        FPreviewWanted = true;
    if (!BuildGraph())
        return false;
    applyCameraSettingsIfDue();
    ComPtr<IMediaControl> control;
    HRESULT hr = FGraph.As(&control);
    if (SUCCEEDED(hr)) {
        hr = control->Run();
        if (FAILED(hr))
            control->Stop();
    }
    if (FAILED(hr)) {
        ShowCaptureError(SCannotRunPreviewGraph, hr);
        return false;
    }
    FPreviewing = true;
    FDeviceAway = false;
    FRunAborted = false;
    restartFrameWatch();
    acknowledgeCameraStatus();
    fire(OnStartPreview);
    // The box of an earlier failed run says the preview cannot run; now it does.
    if (captureErrorBoxOpen(SCannotRunPreviewGraph))
        closeCaptureErrorBox();
    return true;
}

bool TVideoCapture::StopPreview() {
    // Whoever stops the preview (Freeze, idle playback) does not want it back on a replug.
    FPreviewWanted = false;
    const bool stopped = stopRun();
    acknowledgeCameraStatus();
    return stopped;
}

bool TVideoCapture::stopRun() {
    if (!FPreviewing)
        return false;
    if (FGraph) {
        ComPtr<IMediaControl> control;
        HRESULT hr = FGraph.As(&control);
        if (SUCCEEDED(hr))
            hr = control->Stop();
        if (FAILED(hr)) {
            ShowCaptureError(SCannotStopPreviewGraph, hr);
            return false;
        }
    }
    update();
    fire(OnStopPreview);
    FPreviewing = false;
    FStalled = false;
    return true;
}

bool TVideoCapture::StopCapture() {
    // Capture to file is never started by this program.
    return false;
}

void TVideoCapture::WMGraphNotify() {
    const bool wasCapturing = FCapturing;
    const bool wasPreviewing = FPreviewing;
    if (!FMediaEvent)
        return;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // The handlers below may tear the graph down (a box lets other messages in),
    // so the event interface is held for the whole loop.
    ComPtr<IMediaEventEx> events = FMediaEvent;
    ++FGraphEventDepth;
    const auto handled = qScopeGuard([this] { --FGraphEventDepth; });
    bool deviceEvent = false;
    bool aborted = false;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        // A device event's second parameter tells its loss (0) from its return; only
        // the status shown to the operator looks at it.
        const bool returned = param2 != 0;
        events->FreeEventParams(code, param1, param2);
        if (code == EC_ERRORABORT) {
            aborted = true;
            DoAborted();
        } else if (code == EC_DEVICE_LOST) {
            deviceEvent = true;
            FDeviceAway = !returned;
            // A camera that was unplugged has forgotten its settings.
            if (returned)
                FCameraSettingsDue = true;
            DoDeviceLost();
        }
    }
    // While the camera is back (a preview restart below runs after this).
    if (!FDeviceAway)
        applyCameraSettingsIfDue();
    // Told before a restart below can open its box and wait for the operator.
    noteCameraStatus();
    // An aborted run is not restarted by itself: a stream that keeps failing would
    // abort again at once. The operator's Preview runs it again.
    if ((FCapturing != wasCapturing || FPreviewing != wasPreviewing) && FWantPreview && !aborted)
        StartPreview();
    // The restart above runs while the device is still away and fails with its box;
    // the device's return arrives later as the same event and finds the preview
    // stopped. A wanted preview runs again (a failing Run shows the same box).
    else if (deviceEvent && FPreviewWanted && graphState() == TGraphState::Built && FWantPreview)
        StartPreview();
    noteCameraStatus();
}

void TVideoCapture::DoAborted() {
    StopCapture();
    // The stream has ended; the control no longer claims to preview, so the
    // operator's next Preview runs the graph again. The preview stays wanted.
    if (FPreviewing && stopRun())
        FRunAborted = true;
    fire(OnAborted);
}

void TVideoCapture::DoDeviceLost() {
    fire(OnDeviceLost);
    StopCapture();
    stopRun();
}
