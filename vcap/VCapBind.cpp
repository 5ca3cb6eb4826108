// Binding: applying a whole configuration (devices by name, settings, formats,
// build and start) and turning the selected video device into a graph that
// holds its capture filter.
#include "VCapMedia.h"

#include "CaptureError.h"
#include "Utils.h"
#include "VCapStrings.h"

using namespace VCapStrings;

// Turns a configuration into a bound, and if wanted running, capture graph. ApplyConfig clears the
// old graph, stores the settings and looks up a moniker for each device; InitCapFilters then binds
// the video moniker to a filter inside a new graph and finds its stream configuration. That
// interface is what IsDVSource asks for the current format, so it must be found first. Format
// matching, building and starting follow in that order.
void TVideoCapture::ApplyConfig(const TGraphConfig* Config) {
    if (!Config)
        return;
    TearDownGraph();
    ReleaseFilters();

    FUseTempFile = Config->UseTempFile;
    FWantBitmaps = Config->WantBitmaps;
    FDoPreallocFile = Config->DoPreallocFile;
    FWantCapture = Config->WantCapture;
    FWantPreview = Config->WantPreview;
    FWantDVAudio = Config->WantDVAudio;
    FWantAudio = Config->WantAudio;
    FWantAudioPreview = Config->WantAudioPreview;
    FPreallocFileSize = Config->PreallocFileSize;
    SetDVResolution(Config->DVResolution);
    FBitmapPixelFormat = Config->BitmapPixelFormat;
    if (!Config->TempCaptureFileName.isEmpty())
        SetTempCaptureFileName(Config->TempCaptureFileName);
    if (!Config->CaptureFileName.isEmpty())
        SetCaptureFileName(Config->CaptureFileName);

    // The lookups below search these lists, so the refresh comes first. ReleaseFilters leaves the
    // monikers alone, which lets InitCapFilters release everything else and still bind the device
    // chosen here.
    RefreshDeviceLists();
    FindDeviceMoniker(*VideoDevices, Config->VideoDevice, FVideoDeviceMoniker);
    FindDeviceMoniker(*AudioDevices, Config->AudioDevice, FAudioDeviceMoniker);
    FindDeviceMoniker(*AudioCompressors, Config->AudioCompressor, FAudioCompressorMoniker);
    FindDeviceMoniker(*VideoCompressors, Config->VideoCompressor, FVideoCompressorMoniker);

    InitCapFilters();
    if (!Config->VideoCompressorState.isEmpty() && FVfwCompressDialogs) {
        QByteArray state = Config->VideoCompressorState;
        FVfwCompressDialogs->SetState(state.data(), static_cast<int>(state.size()));
    }
    // Matched between binding and building, so that the graph is built with the chosen formats.
    MatchAudioFormat(Config->ACapMode);
    MatchVideoFormat(Config->VCapMode);
    // The graph is built even when no preview is wanted; FWantPreview only decides whether it is
    // started.
    if (BuildGraph() && FWantPreview)
        StartPreview();

    // Both events are raised whether or not binding and building succeeded, so a handler has to
    // query the state itself.
    fire(OnChangeDevice);
    fire(OnChangeCompressor);
}

// Starts from released references, so it can be called again at any time. Once the builder exists,
// a fatal step leaves through an exception to the handler at the end, which undoes the partial
// binding.
bool TVideoCapture::InitCapFilters() {
    ReleaseFilters();
    if (!CreateBuilder()) {
        ShowCaptureError(SCantInitGraphBuilder, 0);
        return false;
    }
    try {
        HRESULT code = 0;
        if (FVideoDeviceMoniker)
            code = FVideoDeviceMoniker->BindToObject(nullptr, nullptr, IID_OF<IBaseFilter>(),
                                                     FVideoCapFilter.releaseAndGetVoidAddressOf());
        // Tests the filter rather than the code, which covers both a device that was not found
        // (code still 0) and a bind that failed.
        if (!FVideoCapFilter)
            RaiseCaptureError(SCantCreateVideoCaptureFilter, code);
        // A camera with settings of its own gets the kept ones before it first runs.
        if (SUCCEEDED(FVideoCapFilter->QueryInterface(
                IID_OF<ICameraControls>(), FCameraControls.releaseAndGetVoidAddressOf())))
            FCameraSettingsDue = true;
        if (!CreateGraph())
            RaiseCaptureError(SCantInitGraph, 0);
        // The builder must know the graph before FindInterface is used on the filter below.
        if (FBuilder->SetFiltergraph(FGraph.Get()) != S_OK)
            RaiseCaptureError(SCantSetFilterGraph, 0);
        const HRESULT added = FGraph->AddFilter(FVideoCapFilter.Get(), nullptr);
        // Stricter than FAILED: a success code other than S_OK also ends the binding.
        if (added != S_OK)
            RaiseCaptureError(SCantAddVideoCaptureFilter, added);

        // Interleaved is tried first because a DV camera delivers sound and picture in one stream;
        // other cameras are found by the plain video type.
        HRESULT found = FBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
                                                FVideoCapFilter.Get(), IID_OF<IAMStreamConfig>(),
                                                FVideoStreamConfig.releaseAndGetVoidAddressOf());
        if (found != S_OK) {
            found = FBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                            FVideoCapFilter.Get(), IID_OF<IAMStreamConfig>(),
                                            FVideoStreamConfig.releaseAndGetVoidAddressOf());
            if (found != S_OK) {
                // Not fatal: the error is shown and binding goes on without a stream
                // configuration, and IsDVSource then answers false.
                FVideoStreamConfig.Reset();
                ShowCaptureError(SCantFindVCaptureStreamConfig, found);
            }
        }

        if (IsDVSource()) {
            if (FAILED(FGraph->FindFilterByName(L"MyDVDecoder",
                                                FDVDecoder.ReleaseAndGetAddressOf())) &&
                CoCreateInstance(CLSID_DVVideoCodec, &FDVDecoder) != S_OK)
                RaiseCaptureError(SCantAddDVDecoder, 0);
            // The splitter is needed only for sound from the DV stream, so with either flag off
            // just the decoder is made.
            if (FWantAudio && FWantDVAudio) {
                if (FAILED(FGraph->FindFilterByName(L"MyDVSplitter",
                                                    FDVSplitter.ReleaseAndGetAddressOf())) &&
                    CoCreateInstance(CLSID_DVSplitter, &FDVSplitter) != S_OK)
                    RaiseCaptureError(SCantAddDVSplitter, 0);
            }
        }
        // The compressor and audio-source steps serve capture to file and audio,
        // which this program's configurations switch off.
        return true;
    } catch (...) {
        // The box has been shown already; anything else is just as final here.
        ReleaseFilters();
        // ReleaseFilters has also cleared FCameraSettingsDue, so no settings stay due for a camera
        // that was not bound.
        return false;
    }
}

bool TVideoCapture::IsDVSource() {
    if (!FVideoStreamConfig)
        return false;
    // Starts as null so that the release after a failed GetFormat has nothing to free unless a
    // record was handed out.
    AM_MEDIA_TYPE* mt = nullptr;
    if (FVideoStreamConfig->GetFormat(&mt) != S_OK) {
        DeleteMediaType(mt);
        return false;
    }
    // Worked out before the record is deleted, since majortype lives inside it.
    const bool dv = mt && SameGUID(mt->majortype, MEDIATYPE_Interleaved);
    DeleteMediaType(mt);
    return dv;
}
