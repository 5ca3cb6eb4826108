// Building the preview graph behind the bound capture filter (DV decoder for DV
// sources, "MySmartTee", "MyBitmapGrabber", the renderer with its window over the
// control, graph events as messages) and taking all of it down again.
#include "VCapMedia.h"

#include "CaptureError.h"
#include "CaptureMessages.h"
#include "FrameBitmap.h"
#include "Utils.h"
#include "VCapStrings.h"

using namespace VCapStrings;

namespace {

// Builds the preview as a chain in which each stage's last filter becomes the source of the next:
// capture filter, DV decoder for DV sources, smart tee, optional grabber, renderer. BuildGraph
// runs the stages in that order, leaving the grabber and renderer to RenderPreview and the window
// to MakeVideoWindow. A failure on the way ends in dismantleBuild, which TearDownGraph also uses,
// so a partial chain and a finished one are removed alike. The capture filters stay in the graph,
// because RemoveDownstream takes away only what hangs on their outputs. FGraphBuilt tells whether
// a complete chain stands.
const GUID& grabberSubtype(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return MEDIASUBTYPE_RGB1;
    case pf4bit:
        return MEDIASUBTYPE_RGB4;
    case pf8bit:
        return MEDIASUBTYPE_RGB8;
    case pf15bit:
        return MEDIASUBTYPE_RGB555;
    case pf16bit:
        return MEDIASUBTYPE_RGB565;
    case pf32bit:
        return MEDIASUBTYPE_RGB32;
    case pf24bit:
    case pfCustom:
    case pfDevice:
        break;
    }
    return MEDIASUBTYPE_RGB24;
}

} // namespace

// Returns true at once when the graph already stands, so StartPreview can call it on each start. A
// failure inside the try block comes back as false, after the partial chain has been removed.
bool TVideoCapture::BuildGraph() {
    if (!FGraph)
        return false;
    if (FGraphBuilt)
        return true;
    if (!FVideoCapFilter)
        return false;
    try {
        ComPtr<IBaseFilter> output = FVideoCapFilter;
        // A teardown takes the DV filters out of the graph but leaves the members holding them, so
        // each build adds them again.
        if (IsDVSource()) {
            if (FDVDecoder)
                FGraph->AddFilter(FDVDecoder.Get(), L"MyDVDecoder");
            if (FDVSplitter)
                FGraph->AddFilter(FDVSplitter.Get(), L"MyDVSplitter");
            if (!FDVDecoder ||
                FBuilder->RenderStream(nullptr, &MEDIATYPE_Interleaved, FVideoCapFilter.Get(),
                                       FDVSplitter.Get(), FDVDecoder.Get()) != S_OK)
                RaiseCaptureError(SCantRenderVideoCaptureStream, 0);
            // FGraphBuilt is still false here, so the TearDownGraph inside SetDVResolution does
            // nothing and the decoder connected above stays in place.
            SetDVResolution(FDVResolution);
            output = FDVDecoder;
        }

        ComPtr<IBaseFilter> tee;
        if (FAILED(CoCreateInstance(CLSID_SmartTee, &tee)) ||
            FAILED(FGraph->AddFilter(tee.Get(), L"MySmartTee")) ||
            FAILED(FBuilder->RenderStream(nullptr, &MEDIATYPE_Video, output.Get(), nullptr,
                                          tee.Get())))
            RaiseCaptureError(SCantAddSmartTee, 0);
        output = tee;

        if (FWantPreview && !RenderPreview(output.Get()))
            RaiseCaptureError(SCantRenderPreviewStream, 0);
        // A missing window is only reported and the build goes on. Without a wanted preview the
        // window is still tried, but its absence stays silent.
        if (!MakeVideoWindow() && FWantPreview)
            ShowCaptureError(SGraphCannotPreview, 0);
        // Graph events reach WMGraphNotify through this message. Without the interface the build
        // still succeeds, and WMGraphNotify returns early.
        if (FGraph.As(&FMediaEvent) == S_OK)
            FMediaEvent->SetNotifyWindow(static_cast<OAHWND>(FHandle), WM_GRAPHNOTIFY, 0);
        else
            FMediaEvent.Reset();
        FGraphBuilt = true;
        return true;
    } catch (...) {
        dismantleBuild();
        return false;
    }
}

// Only the renderer decides the result. A grabber that cannot be created or connected leaves start
// at Source, and the picture is rendered without it.
bool TVideoCapture::RenderPreview(IBaseFilter* Source) {
    ComPtr<IBaseFilter> start(Source);
    if (FWantBitmaps) {
        ComPtr<IBaseFilter> grabber;
        // A grabber already in the graph under this name is reused; a new one is created only when
        // the search fails.
        bool haveGrabber = SUCCEEDED(
            FGraph->FindFilterByName(L"MyBitmapGrabber", grabber.ReleaseAndGetAddressOf()));
        if (!haveGrabber)
            haveGrabber = CoCreateInstance(CLSID_SampleGrabber, &grabber) == S_OK &&
                          FGraph->AddFilter(grabber.Get(), L"MyBitmapGrabber") == S_OK;
        if (haveGrabber && grabber.As(&FSampleGrabber) == S_OK) {
            // The type must be set before the grabber is connected, since it limits what the
            // connection may agree on. With pfDevice no type is asked for.
            if (FBitmapPixelFormat != pfDevice) {
                AM_MEDIA_TYPE mt{};
                mt.majortype = MEDIATYPE_Video;
                mt.subtype = grabberSubtype(FBitmapPixelFormat);
                mt.formattype = FORMAT_VideoInfo;
                FSampleGrabber->SetMediaType(&mt);
            }
            if (SUCCEEDED(FBuilder->RenderStream(nullptr, &MEDIATYPE_Video, start.Get(), nullptr,
                                                 grabber.Get()))) {
                FSampleGrabber->SetBufferSamples(FALSE);
                // One-shot mode would stop the stream after the first sample, and the preview has
                // to keep running.
                FSampleGrabber->SetOneShot(FALSE);
                FGrabberCB->SetNotifyWindow(FHandle);
                // The 1 selects BufferCB, which receives the sample's data, rather than SampleCB.
                FSampleGrabber->SetCallback(FGrabberCB.get(), 1);
                AM_MEDIA_TYPE mt{};
                // The type is known only once the grabber is connected. FGrabFormat is what
                // WMBitmapReady builds bitmaps from, and watchFrames counts no stall without it.
                if (FSampleGrabber->GetConnectedMediaType(&mt) == S_OK) {
                    BITMAPINFO info{};
                    if (frameHeaderOf(mt, info.bmiHeader))
                        FGrabFormat = info;
                }
                FreeMediaType(mt);
                start = grabber;
            } else {
                ShowCaptureError(SCantInstallSampleGrabber, 0);
            }
        } else {
            releaseGrabber();
        }
    }
    return SUCCEEDED(
        FBuilder->RenderStream(nullptr, &MEDIATYPE_Video, start.Get(), nullptr, nullptr));
}

bool TVideoCapture::MakeVideoWindow() {
    if (FGraph.As(&FVideoWindow) != S_OK) {
        FVideoWindow.Reset();
        return false;
    }
    FVideoWindow->put_Owner(static_cast<OAHWND>(FHandle));
    FVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    ResizeVideoWindow();
    FVideoWindow->put_Visible(OATRUE);
    return true;
}

// Works depth first: whatever hangs on a neighbour is removed before the neighbour itself. Only
// peers that are input pins are followed, so the walk never turns back towards the source.
void TVideoCapture::RemoveDownstream(IBaseFilter* Filter) {
    ComPtr<IEnumPins> pins;
    if (!Filter || Filter->EnumPins(pins.ReleaseAndGetAddressOf()) != S_OK || !pins)
        return;
    pins->Reset();
    HRESULT last = S_OK;
    while (last == S_OK) {
        ComPtr<IPin> pin;
        last = pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr);
        if (!pin || last != S_OK)
            continue;
        ComPtr<IPin> peer;
        pin->ConnectedTo(peer.ReleaseAndGetAddressOf());
        if (!peer)
            continue;
        PIN_INFO info{};
        last = peer->QueryPinInfo(&info);
        // QueryPinInfo hands out a counted reference to the filter; Attach takes it over without
        // adding another, so it is released here.
        ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
        if (last == S_OK && info.dir == PINDIR_INPUT) {
            RemoveDownstream(owner.Get());
            // Disconnect breaks only the end it is given, so both pins need the call.
            FGraph->Disconnect(peer.Get());
            FGraph->Disconnect(pin.Get());
            FGraph->RemoveFilter(owner.Get());
        }
    }
}

void TVideoCapture::TearDownGraph() {
    if (!FGraphBuilt)
        return;
    dismantleBuild();
}

// What TearDownGraph does once something is built; a failed build runs it too,
// to take away its partial additions.
void TVideoCapture::dismantleBuild() {
    if (FCapturing)
        StopCapture();
    if (FPreviewing)
        StopPreview();
    // The preview's graph is gone, and with it what its events told of the camera.
    FPreviewWanted = false;
    FDeviceAway = false;
    FRunAborted = false;
    // The window is hidden before it loses its owner, or it could show up for a moment as a window
    // of its own on the desktop.
    if (FVideoWindow) {
        FVideoWindow->put_Visible(OAFALSE);
        FVideoWindow->put_Owner(0);
    }
    FVideoWindow.Reset();
    FFileSink.Reset();
    FConfigAviMux.Reset();
    FMux.Reset();
    releaseGrabber();
    FMediaEvent.Reset();
    if (FVideoCapFilter)
        RemoveDownstream(FVideoCapFilter.Get());
    if (FAudioCapFilter)
        RemoveDownstream(FAudioCapFilter.Get());
    FGraphBuilt = false;
}
