// Running and stopping the preview graph, and the graph's events: an error abort
// is passed on, a lost device stops the preview and gets one restart attempt, and
// its return runs the preview again when that attempt came too early.
#include "VCapMedia.h"

#include "CaptureError.h"
#include "VCapStrings.h"

using namespace VCapStrings;

bool TVideoCapture::StartPreview() {
    if (FGraph && FPreviewing)
        return true;
    if (!BuildGraph())
        return false;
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
    FResumeAfterLoss = false;
    fire(OnStartPreview);
    return true;
}

bool TVideoCapture::StopPreview() {
    // Whoever stops the preview (Freeze, idle playback) does not want it back on a replug.
    FResumeAfterLoss = false;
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
    bool deviceEvent = false;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        if (code == EC_ERRORABORT) {
            DoAborted();
        } else if (code == EC_DEVICE_LOST) {
            deviceEvent = true;
            DoDeviceLost();
        }
    }
    if ((FCapturing != wasCapturing || FPreviewing != wasPreviewing) && FWantPreview)
        StartPreview();
    // The restart above runs while the device is still away and fails with its box;
    // the device's return arrives later as the same event and finds the preview
    // stopped. The preview it had runs again (a failing Run shows the same box).
    else if (deviceEvent && FResumeAfterLoss && graphState() == TGraphState::Built && FWantPreview)
        StartPreview();
}

void TVideoCapture::DoAborted() {
    StopCapture();
    fire(OnAborted);
}

void TVideoCapture::DoDeviceLost() {
    const bool resume = FPreviewing || FResumeAfterLoss;
    fire(OnDeviceLost);
    StopCapture();
    StopPreview();
    FResumeAfterLoss = resume;
}
