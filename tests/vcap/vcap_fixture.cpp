// Shared set-up of the capture control tests.
#include "vcap_fixture.h"

#include "platform/com/com.h"

#include <algorithm>

namespace vcaptest {

// Supplies the mode and configuration that capture control tests apply, turns a filter graph into
// plain names, and brings the control up and down around each test. The configuration takes its
// mode from cameraMode, so a test can compare the mode the control reports with the same value.
// The graph readers accept a null graph and then give an empty result. SetUp enters the COM
// apartment before the control is created, and TearDown destroys the control before leaving it.
TVCapMode cameraMode() {
    TVCapMode mode;
    mode.SubType = MEDIASUBTYPE_RGB24;
    mode.Width = 640;
    mode.Height = 480;
    mode.BitCount = 24;
    mode.FrameRate = 10.0;
    return mode;
}

std::unique_ptr<TGraphConfig> cameraConfig(const QString& videoDevice) {
    auto cfg = std::make_unique<TGraphConfig>();
    cfg->WantPreview = true;
    cfg->WantBitmaps = true;
    cfg->WantCapture = false;
    cfg->WantAudio = false;
    cfg->WantDVAudio = false;
    cfg->WantAudioPreview = false;
    cfg->DoPreallocFile = false;
    cfg->UseTempFile = false;
    cfg->PreallocFileSize = 0;
    cfg->CaptureFileName.clear();
    cfg->TempCaptureFileName.clear();
    cfg->DVResolution = dvrDontWorry;
    cfg->BitmapPixelFormat = pf24bit;
    cfg->VideoDevice = videoDevice;
    cfg->VCapMode = cameraMode();
    return cfg;
}

std::vector<FilterEntry> filters(IGraphBuilder* graph) {
    std::vector<FilterEntry> out;
    if (!graph)
        return out;
    ComPtr<IEnumFilters> e;
    if (graph->EnumFilters(e.ReleaseAndGetAddressOf()) != S_OK)
        return out;
    ComPtr<IBaseFilter> f;
    // Each pass drops the previous filter before Next fills the pointer again. Next stops giving
    // S_OK at the end of the list, which ends the loop.
    while (e->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        FILTER_INFO info{};
        f->QueryFilterInfo(&info);
        // QueryFilterInfo adds a reference to the graph it returns, so it must be released here or
        // the graph would outlive its owner.
        if (info.pGraph)
            info.pGraph->Release();
        CLSID clsid{};
        f->GetClassID(&clsid);
        out.push_back({QString::fromWCharArray(info.achName), clsid});
    }
    return out;
}

QStringList filterNames(IGraphBuilder* graph) {
    QStringList names;
    for (const FilterEntry& f : filters(graph))
        names << f.name;
    // Sorting frees tests from the graph's enumeration order; a name that occurs twice stays
    // twice.
    names.sort();
    return names;
}

QString upstreamOf(IGraphBuilder* graph, const QString& filterName) {
    ComPtr<IBaseFilter> filter;
    if (!graph || graph->FindFilterByName(filterName.toStdWString().c_str(),
                                          filter.ReleaseAndGetAddressOf()) != S_OK)
        return {};
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.ReleaseAndGetAddressOf());
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir != PINDIR_INPUT)
            continue;
        ComPtr<IPin> peer;
        // The first input pin decides: if it is unconnected the answer is empty, even when a later
        // input is connected.
        if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK)
            return {};
        PIN_INFO info{};
        peer->QueryPinInfo(&info);
        // QueryPinInfo returns the filter with a reference already added. Attach takes that
        // reference over without adding another, so leaving the scope releases it.
        ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
        FILTER_INFO finfo{};
        owner->QueryFilterInfo(&finfo);
        if (finfo.pGraph)
            finfo.pGraph->Release();
        return QString::fromWCharArray(finfo.achName);
    }
    return {};
}

void VCapTest::SetUp() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    registerMediaClasses();
    devices::removeScriptedDevices();
    vc = std::make_unique<TVideoCapture>();
    vc->show(); // a hidden widget gets its resize events only when shown
}

void VCapTest::TearDown() {
    // A derived fixture may have destroyed the control already; resetting an empty pointer does
    // nothing.
    vc.reset();
    devices::removeScriptedDevices();
    CoUninitialize();
}

QStringList VCapTest::boxTexts() const {
    QStringList texts;
    for (const auto& b : boxes.boxes)
        texts << b.text;
    return texts;
}

void VCapTest::expectCaptureBoxes() const {
    // With no boxes recorded this passes, so a test that needs a box must check the count itself.
    for (const auto& b : boxes.boxes) {
        EXPECT_EQ(b.caption, "DirectShow - Capture") << b.text.toStdString();
        EXPECT_EQ(b.icon, MessageIcon::Error) << b.text.toStdString();
    }
}

} // namespace vcaptest
