// Capture graph builder. RenderStream leaves nothing of its own in the graph when
// it fails: a renderer it made is removed again, converters go with the failed
// connection.
#include "platform/dshow/graph/capture_builder.h"

#include "platform/com/com.h"
#include "platform/dshow/base/pin_category.h"
#include "platform/dshow/graph/pin_util.h"
#include "platform/dshow/uuids.h"

#include <functional>
#include <set>

namespace dshow {

namespace {

// Finds pins and interfaces by category, media type and direction, and joins a source to a sink
// with those searches. pinMatches gathers the tests that FindPin applies, and RenderStream starts
// from the first free output FindPin gives it. Connecting is left to the graph, which may insert
// converters. The graph is either handed in through SetFiltergraph or created on first need by
// ensureGraph, so a caller's own graph has to be set before a call that would create one.
bool pinInCategory(IPin* pin, const GUID* category) {
    if (!category)
        return true;
    ComPtr<IPinCategory> c;
    GUID g;
    return SUCCEEDED(pin->QueryInterface(IPinCategory::iid, c.releaseAndGetVoidAddressOf())) &&
           SUCCEEDED(c->GetCategory(&g)) && g == *category;
}

// The connection, category and type tests apply only when asked for: a null category or type
// accepts any pin.
bool pinMatches(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                bool unconnected) {
    if (!directionIs(pin, dir))
        return false;
    if (unconnected && peerOf(pin))
        return false;
    if (!pinInCategory(pin, category))
        return false;
    return !type || pinCarries(pin, *type);
}

} // namespace

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* pfg) {
    if (!pfg)
        return E_POINTER;
    // The graph can't be swapped once there is one, not even one that ensureGraph made.
    if (graph_)
        return E_UNEXPECTED;
    graph_ = ComPtr<IGraphBuilder>(pfg);
    return S_OK;
}

HRESULT CaptureGraphBuilder::ensureGraph() {
    if (graph_)
        return S_OK;
    return CoCreateInstance(CLSID_FilterGraph, &graph_);
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** ppfg) {
    if (!ppfg)
        return E_POINTER;
    *ppfg = nullptr;
    const HRESULT hr = ensureGraph();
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
    if (SUCCEEDED(pSource->QueryInterface(IPin::iid, asPin.releaseAndGetVoidAddressOf()))) {
        // A pin given as the source acts as a list of one, so only index 0 can match.
        if (num == 0 && pinMatches(asPin.Get(), pindir, pCategory, pType, fUnconnected)) {
            *ppPin = asPin.Detach();
            return S_OK;
        }
        return VFW_E_NOT_FOUND;
    }
    ComPtr<IBaseFilter> filter;
    if (FAILED(pSource->QueryInterface(IBaseFilter::iid, filter.releaseAndGetVoidAddressOf())))
        return E_NOINTERFACE;
    int seen = 0;
    // seen++ runs only after a full match, so num counts matching pins: with num 1 the first match
    // is passed over and the second returned.
    for (auto& pin : pinsOf(filter.Get()))
        if (pinMatches(pin.Get(), pindir, pCategory, pType, fUnconnected) && seen++ == num) {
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
        for (auto& pin : pinsOf(pf))
            if (pinInCategory(pin.Get(), pCategory) && (!pType || pinCarries(pin.Get(), *pType)) &&
                SUCCEEDED(pin->QueryInterface(riid, ppint)))
                return S_OK;
        *ppint = nullptr;
        return E_NOINTERFACE;
    }
    std::set<IBaseFilter*> seen;
    std::function<bool(IBaseFilter*)> search = [&](IBaseFilter* f) {
        // Branches can meet again downstream; the set keeps a filter from being searched twice and
        // a loop from recursing forever.
        if (!seen.insert(f).second)
            return false;
        // Nearest first: the filter itself, then its pins, then whatever its outputs lead to.
        if (SUCCEEDED(f->QueryInterface(riid, ppint)))
            return true;
        auto pins = pinsOf(f);
        for (auto& pin : pins)
            if ((!pType || pinCarries(pin.Get(), *pType)) &&
                SUCCEEDED(pin->QueryInterface(riid, ppint)))
                return true;
        for (auto& pin : pins)
            if (directionIs(pin.Get(), PINDIR_OUTPUT))
                if (auto peer = peerOf(pin.Get()))
                    if (auto down = filterOf(peer.Get()); down && search(down.Get()))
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
    HRESULT hr = ensureGraph();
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
            auto peer = peerOf(it->first.Get());
            // Connect may have put a converter in between, in which case the peer is not the pin
            // asked for. Removing the converter through the graph cuts both of its connections.
            if (peer && peer != it->second) {
                if (auto conv = filterOf(peer.Get()))
                    graph_->RemoveFilter(conv.Get());
            } else if (peer) {
                // The graph's Disconnect clears one pin only, so both ends are named.
                graph_->Disconnect(it->second.Get());
                graph_->Disconnect(it->first.Get());
            }
        }
    };

    if (pfCompressor) {
        auto in = firstFreePin(pfCompressor, PINDIR_INPUT);
        // If there is no free input, hr still holds FindPin's success, hence the fixed error code
        // for that case.
        if (!in || FAILED(hr = graph_->Connect(out.Get(), in.Get())))
            return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
        // Recorded before the output is looked for, so that a compressor without a free output is
        // taken off the source again.
        made.emplace_back(out, in);
        out = firstFreePin(pfCompressor, PINDIR_OUTPUT);
        if (!out) {
            undo();
            return VFW_E_CANNOT_CONNECT;
        }
    }
    if (pfRenderer) {
        auto in = firstFreePin(pfRenderer, PINDIR_INPUT);
        hr = in ? graph_->Connect(out.Get(), in.Get()) : VFW_E_CANNOT_CONNECT;
    } else {
        // Without a sink the graph adds a renderer itself, and takes it out again if this fails.
        hr = graph_->Render(out.Get());
    }
    if (FAILED(hr)) {
        undo();
        return hr;
    }
    return S_OK;
}

} // namespace dshow
