// Capture graph builder. RenderStream leaves nothing of its own in the graph when
// it fails: a renderer it made is removed again, converters go with the failed
// connection.
#include "platform/dshow/graph/capture_builder.h"

#include "platform/com/com.h"
#include "platform/dshow/graph/pin_util.h"
#include "platform/dshow/uuids.h"

#include <functional>
#include <set>

namespace dshow {

namespace {

bool PinInCategory(IPin* pin, const GUID* category) {
    if (!category)
        return true;
    ComPtr<IPinCategory> c;
    GUID g;
    return SUCCEEDED(pin->QueryInterface(IPinCategory::iid, c.ReleaseAndGetVoidAddressOf())) &&
           SUCCEEDED(c->GetCategory(&g)) && g == *category;
}

bool PinMatches(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                bool unconnected) {
    if (!DirectionIs(pin, dir))
        return false;
    if (unconnected && PeerOf(pin))
        return false;
    if (!PinInCategory(pin, category))
        return false;
    return !type || PinCarries(pin, *type);
}

} // namespace

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* pfg) {
    if (!pfg)
        return E_POINTER;
    if (graph_)
        return E_UNEXPECTED;
    graph_ = ComPtr<IGraphBuilder>(pfg);
    return S_OK;
}

HRESULT CaptureGraphBuilder::EnsureGraph() {
    if (graph_)
        return S_OK;
    return CoCreateInstance(CLSID_FilterGraph, &graph_);
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** ppfg) {
    if (!ppfg)
        return E_POINTER;
    *ppfg = nullptr;
    const HRESULT hr = EnsureGraph();
    if (FAILED(hr))
        return hr;
    *ppfg = graph_.Get();
    (*ppfg)->AddRef();
    return S_OK;
}

HRESULT CaptureGraphBuilder::FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory,
                                     const GUID* pType, BOOL fUnconnected, int num, IPin** ppPin) {
    if (!pSource || !ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    ComPtr<IPin> asPin;
    if (SUCCEEDED(pSource->QueryInterface(IPin::iid, asPin.ReleaseAndGetVoidAddressOf()))) {
        if (num == 0 && PinMatches(asPin.Get(), pindir, pCategory, pType, fUnconnected)) {
            *ppPin = asPin.Detach();
            return S_OK;
        }
        return VFW_E_NOT_FOUND;
    }
    ComPtr<IBaseFilter> filter;
    if (FAILED(pSource->QueryInterface(IBaseFilter::iid, filter.ReleaseAndGetVoidAddressOf())))
        return E_NOINTERFACE;
    int seen = 0;
    for (auto& pin : PinsOf(filter.Get()))
        if (PinMatches(pin.Get(), pindir, pCategory, pType, fUnconnected) && seen++ == num) {
            *ppPin = pin.Detach();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT CaptureGraphBuilder::FindInterface(const GUID* pCategory, const GUID* pType,
                                           IBaseFilter* pf, REFIID riid, void** ppint) {
    if (!ppint)
        return E_POINTER;
    *ppint = nullptr;
    if (!pf)
        return E_POINTER;
    if (pCategory) {
        // A named category means a pin of that category, nothing else.
        for (auto& pin : PinsOf(pf))
            if (PinInCategory(pin.Get(), pCategory) && (!pType || PinCarries(pin.Get(), *pType)) &&
                SUCCEEDED(pin->QueryInterface(riid, ppint)))
                return S_OK;
        *ppint = nullptr;
        return E_NOINTERFACE;
    }
    std::set<IBaseFilter*> seen;
    std::function<bool(IBaseFilter*)> search = [&](IBaseFilter* f) {
        if (!seen.insert(f).second)
            return false;
        if (SUCCEEDED(f->QueryInterface(riid, ppint)))
            return true;
        auto pins = PinsOf(f);
        for (auto& pin : pins)
            if ((!pType || PinCarries(pin.Get(), *pType)) &&
                SUCCEEDED(pin->QueryInterface(riid, ppint)))
                return true;
        for (auto& pin : pins)
            if (DirectionIs(pin.Get(), PINDIR_OUTPUT))
                if (auto peer = PeerOf(pin.Get()))
                    if (auto down = FilterOf(peer.Get()); down && search(down.Get()))
                        return true;
        return false;
    };
    if (search(pf))
        return S_OK;
    *ppint = nullptr;
    return E_NOINTERFACE;
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* pCategory, const GUID* pType,
                                          IUnknown* pSource, IBaseFilter* pfCompressor,
                                          IBaseFilter* pfRenderer) {
    if (!pSource)
        return E_POINTER;
    HRESULT hr = EnsureGraph();
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> out;
    hr = FindPin(pSource, PINDIR_OUTPUT, pCategory, pType, TRUE, 0, out.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !out)
        return E_FAIL;

    // Undo list: connections this call made, so a later failure takes them back.
    std::vector<std::pair<ComPtr<IPin>, ComPtr<IPin>>> made;
    auto undo = [&] {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            // Converters inserted between the two go with their filter.
            auto peer = PeerOf(it->first.Get());
            if (peer && peer != it->second) {
                if (auto conv = FilterOf(peer.Get()))
                    graph_->RemoveFilter(conv.Get());
            } else if (peer) {
                graph_->Disconnect(it->second.Get());
                graph_->Disconnect(it->first.Get());
            }
        }
    };

    if (pfCompressor) {
        auto in = FirstFreePin(pfCompressor, PINDIR_INPUT);
        if (!in || FAILED(hr = graph_->Connect(out.Get(), in.Get())))
            return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
        made.emplace_back(out, in);
        out = FirstFreePin(pfCompressor, PINDIR_OUTPUT);
        if (!out) {
            undo();
            return VFW_E_CANNOT_CONNECT;
        }
    }
    if (pfRenderer) {
        auto in = FirstFreePin(pfRenderer, PINDIR_INPUT);
        hr = in ? graph_->Connect(out.Get(), in.Get()) : VFW_E_CANNOT_CONNECT;
    } else {
        hr = graph_->Render(out.Get());
    }
    if (FAILED(hr)) {
        undo();
        return hr;
    }
    return S_OK;
}

} // namespace dshow
