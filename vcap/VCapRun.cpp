// Running and stopping the preview graph, and the graph's events: an error abort
// is passed on, a lost device stops the preview and gets one restart attempt.
#include "VCap.h"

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
    Fire(OnStartPreview);
    return true;
}

bool TVideoCapture::StopPreview() {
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
    Fire(OnStopPreview);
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
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        if (code == EC_ERRORABORT)
            DoAborted();
        else if (code == EC_DEVICE_LOST)
            DoDeviceLost();
    }
    if ((FCapturing != wasCapturing || FPreviewing != wasPreviewing) && FWantPreview)
        StartPreview();
}

void TVideoCapture::DoAborted() {
    StopCapture();
    Fire(OnAborted);
}

void TVideoCapture::DoDeviceLost() {
    Fire(OnDeviceLost);
    StopCapture();
    StopPreview();
}
