// Test helpers for the media graph.
#include "graph_helpers.h"

#include "platform/dshow/mediatype_util.h"

#include <cstring>

namespace dshowtest {

// Builds, runs and takes apart the preview graphs of the media tests and records what comes out of
// them. The steps feed each other: videoMoniker picks a device, bindCapture puts its filter into a
// new graph, selectFormat may fix the size, and buildPreview adds the tee, grabber and renderer
// before runGraph starts the flow. PreviewGraph carries the interfaces between these steps, and a
// failed step shows as a null member or a failure code in it. RecordingCallback takes the frames
// under a mutex, and RecordingWindow counts window messages.
MediaEnvironment::MediaEnvironment() {
    registerMediaClasses();
    devices::removeScriptedDevices();
    qunsetenv("CAPTURE_SIMULATED_CAMERAS");
}

// Repeats the cleanup so that devices and presets do not leak into the next test; the class
// registrations are not undone here.
MediaEnvironment::~MediaEnvironment() {
    devices::removeScriptedDevices();
    qunsetenv("CAPTURE_SIMULATED_CAMERAS");
}

HRESULT RecordingCallback::QueryInterface(REFIID riid, void** ppv) {
    // No AddRef before handing out the pointer: the counts of this class are constants and the
    // test owns the object, so it must outlive every graph that holds it.
    if (riid == IID_IUnknown || riid == ISampleGrabberCB::iid) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

void RecordingCallback::record(BYTE* buffer, LONG length) {
    // A late call is counted here and still recorded in full below.
    if (!acceptCalls.load())
        ++callsAfterClose;
    std::lock_guard lock(mutex_);
    lengths_.push_back(length);
    last_.assign(buffer, buffer + length);
    // Raised after the vectors are filled, so a test that reads n from calls() then finds at least
    // n entries in lengths().
    ++calls_;
}

// Takes the sample's actual data length, which can be smaller than its buffer, and shares record
// with BufferCB.
HRESULT RecordingCallback::SampleCB(double, IMediaSample* sample) {
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    record(p, sample->GetActualDataLength());
    return S_OK;
}

HRESULT RecordingCallback::BufferCB(double, BYTE* buffer, LONG length) {
    record(buffer, length);
    return S_OK;
}

// Returns a copy made under the lock, so the caller can inspect it while frames keep arriving.
std::vector<LONG> RecordingCallback::lengths() const {
    std::lock_guard lock(mutex_);
    return lengths_;
}

std::vector<BYTE> RecordingCallback::lastBuffer() const {
    std::lock_guard lock(mutex_);
    return last_;
}

RecordingWindow::RecordingWindow() {
    widget_.resize(640, 480);
    // The handler captures this, so the window must stay at its address. messages_ has no lock;
    // call count on the thread that dispatches the messages.
    hwnd_ = setMessageHandler(&widget_, [this](UINT msg, WPARAM, LPARAM) -> LRESULT {
        messages_.push_back(msg);
        return 0;
    });
}

int RecordingWindow::count(UINT msg) const {
    int n = 0;
    for (UINT m : messages_)
        n += m == msg;
    return n;
}

ComPtr<IMoniker> videoMoniker(int index) {
    ComPtr<ICreateDevEnum> devEnum;
    if (CoCreateInstance(CLSID_SystemDeviceEnum, &devEnum) != S_OK)
        return nullptr;
    ComPtr<IEnumMoniker> e;
    // Compared with S_OK rather than tested with FAILED, because an empty category answers
    // S_FALSE, a success code, and gives no enumerator.
    if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, e.ReleaseAndGetAddressOf(),
                                       0) != S_OK)
        return nullptr;
    IMoniker* m = nullptr;
    for (int i = 0; e->Next(1, &m, nullptr) == S_OK; ++i) {
        // Attach takes over the reference that Next handed out, so skipped monikers are released
        // on each round. For index 2, two are dropped and the third is returned; an index past the
        // end gives null.
        auto held = ComPtr<IMoniker>::Attach(m);
        if (i == index)
            return held;
    }
    return nullptr;
}

PreviewGraph bindCapture(IMoniker* moniker) {
    PreviewGraph g;
    if (!moniker)
        return g;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, &g.builder);
    CoCreateInstance(CLSID_FilterGraph, &g.graph);
    moniker->BindToObject(nullptr, nullptr, IBaseFilter::iid,
                          g.capture.releaseAndGetVoidAddressOf());
    if (!g.builder || !g.graph || !g.capture)
        return g;
    // The builder must know the graph before FindInterface or RenderStream can work on it.
    g.builder->SetFiltergraph(g.graph.Get());
    g.graph->AddFilter(g.capture.Get(), nullptr);
    // Interleaved is tried first because DV devices deliver sound and picture in one such stream;
    // other cameras are found by the plain video type. If both fail, config stays null.
    if (g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, g.capture.Get(),
                                 IAMStreamConfig::iid,
                                 g.config.releaseAndGetVoidAddressOf()) != S_OK)
        g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.capture.Get(),
                                 IAMStreamConfig::iid, g.config.releaseAndGetVoidAddressOf());
    return g;
}

bool selectFormat(IAMStreamConfig* config, const GUID& subtype, int width, int height) {
    int count = 0, size = 0;
    if (!config || config->GetNumberOfCapabilities(&count, &size) != S_OK)
        return false;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK)
            continue;
        const BITMAPINFOHEADER* bmi = dshow::bitmapHeaderOf(*mt);
        // The height is negative for top-down pictures, so a biHeight of -480 also matches 480.
        const bool match = mt->subtype == subtype && bmi && bmi->biWidth == width &&
                           std::abs(bmi->biHeight) == height;
        const HRESULT hr = match ? config->SetFormat(mt) : E_FAIL;
        // Comes after SetFormat because mt, and the header bmi points to, are gone from here on.
        // Non-matching records are freed here too.
        dshow::deleteMediaTypeRecord(mt);
        // The first match decides: if SetFormat refuses it, later capabilities are not tried.
        if (match)
            return hr == S_OK;
    }
    return false;
}

void buildPreview(PreviewGraph& g, const GUID& grabberSubtype, ISampleGrabberCB* cb) {
    CoCreateInstance(CLSID_SmartTee, &g.tee);
    g.graph->AddFilter(g.tee.Get(), L"MySmartTee");
    // On failure both result fields keep their initial E_FAIL.
    if (FAILED(g.builder->RenderStream(nullptr, &MEDIATYPE_Video, g.capture.Get(), nullptr,
                                       g.tee.Get())))
        return;
    // The filter the renderer will be attached to. It moves on to the grabber only if that
    // connects; otherwise the preview runs straight from the tee.
    IUnknown* start = g.tee.Get();
    if (grabberSubtype != GUID_NULL) {
        CoCreateInstance(CLSID_SampleGrabber, &g.grabberFilter);
        g.graph->AddFilter(g.grabberFilter.Get(), L"MyBitmapGrabber");
        g.grabberFilter.As(&g.grabber);
        AM_MEDIA_TYPE mt;
        std::memset(&mt, 0, sizeof mt);
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = grabberSubtype;
        mt.formattype = FORMAT_VideoInfo;
        // Must precede RenderStream: this type limits what the grabber's input accepts and so
        // decides whether a converter is needed in front of it.
        g.grabber->SetMediaType(&mt);
        g.grabberResult = g.builder->RenderStream(nullptr, &MEDIATYPE_Video, g.tee.Get(), nullptr,
                                                  g.grabberFilter.Get());
        if (SUCCEEDED(g.grabberResult)) {
            g.grabber->SetBufferSamples(FALSE);
            g.grabber->SetOneShot(FALSE);
            g.grabber->SetCallback(cb, 1);
            start = g.grabberFilter.Get();
        }
    }
    g.previewResult = g.builder->RenderStream(nullptr, &MEDIATYPE_Video, start, nullptr, nullptr);
}

// Needs a stopped graph, since a running one refuses to disconnect or remove; those results are
// not looked at here.
void removeDownstream(IGraphBuilder* graph, IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (filter->EnumPins(pins.ReleaseAndGetAddressOf()) != S_OK)
        return;
    pins->Reset();
    IPin* pin = nullptr;
    HRESULT hr = S_OK;
    while (hr == S_OK) {
        hr = pins->Next(1, &pin, nullptr);
        if (hr != S_OK)
            break;
        auto held = ComPtr<IPin>::Attach(pin);
        ComPtr<IPin> peer;
        // An unconnected pin is skipped with hr still S_OK, so the loop goes on to the next pin.
        if (held->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK)
            continue;
        PIN_INFO info;
        hr = peer->QueryPinInfo(&info);
        if (hr == S_OK) {
            // QueryPinInfo returns the filter with a reference added; Attach makes sure it is
            // released.
            auto owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
            // A peer that is an input lies downstream. The peer of this filter's own input is an
            // output and is passed over, so the walk does not turn back towards the source.
            if (info.dir == PINDIR_INPUT) {
                // Recursion comes first, so for capture, tee, grabber, renderer the removal order
                // is renderer, grabber, tee, and the capture filter stays.
                removeDownstream(graph, owner.Get());
                graph->Disconnect(peer.Get());
                graph->Disconnect(held.Get());
                graph->RemoveFilter(owner.Get());
            }
        }
    }
}

std::vector<std::wstring> filterNames(IGraphBuilder* graph) {
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> e;
    graph->EnumFilters(e.ReleaseAndGetAddressOf());
    IBaseFilter* f = nullptr;
    while (e && e->Next(1, &f, nullptr) == S_OK) {
        auto held = ComPtr<IBaseFilter>::Attach(f);
        FILTER_INFO info;
        held->QueryFilterInfo(&info);
        // QueryFilterInfo adds a reference to the graph; without this release the graph would stay
        // alive after its last owner let go.
        if (info.pGraph)
            info.pGraph->Release();
        names.emplace_back(info.achName);
    }
    return names;
}

HRESULT runGraph(IGraphBuilder* graph) {
    ComPtr<IMediaControl> control;
    HRESULT hr = graph->QueryInterface(IMediaControl::iid, control.releaseAndGetVoidAddressOf());
    return FAILED(hr) ? hr : control->Run();
}

HRESULT stopGraph(IGraphBuilder* graph) {
    ComPtr<IMediaControl> control;
    HRESULT hr = graph->QueryInterface(IMediaControl::iid, control.releaseAndGetVoidAddressOf());
    return FAILED(hr) ? hr : control->Stop();
}

ComPtr<IVideoRendererDiagnostics> renderer(IGraphBuilder* graph) {
    ComPtr<IEnumFilters> e;
    graph->EnumFilters(e.ReleaseAndGetAddressOf());
    IBaseFilter* f = nullptr;
    while (e && e->Next(1, &f, nullptr) == S_OK) {
        auto held = ComPtr<IBaseFilter>::Attach(f);
        ComPtr<IVideoRendererDiagnostics> d;
        // Recognises the renderer by the interface it answers, not by its name; the first one in
        // graph order wins.
        if (held.As(&d) == S_OK)
            return d;
    }
    return nullptr;
}

} // namespace dshowtest
