// Filter graph: membership, connection, running order and events.
#include "platform/dshow/graph/filter_graph.h"

#include "platform/com/com.h"
#include "platform/dshow/base/enumerators.h"
#include "platform/dshow/base/filter.h"
#include "platform/dshow/graph/pin_util.h"
#include "platform/dshow/uuids.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>

namespace dshow {

// Keeps the list of member filters, connects their pins, starts and stops them in flow order and
// queues their events for the application. Connect tries the pins directly and then each converter
// class in the order given here; Render adds a video renderer and goes through Connect. Changing
// connections needs a stopped graph, and downstreamFirst works out the running order afresh from
// the connections. Events and the notify window share eventMutex_, as events can come from
// streaming threads. Window calls are passed to the first member that offers IVideoWindow.
const std::vector<CLSID>& converterClasses() {
    static const std::vector<CLSID> classes{CLSID_Colour, CLSID_DVVideoCodec};
    return classes;
}

FilterGraph::~FilterGraph() {
    // Order matters: filters stop before their pins come apart, and each leaves the graph before
    // the list drops its reference, so a filter that outlives the graph is not left pointing at
    // it.
    stopAll();
    for (auto& e : filters_)
        disconnectAll(e.filter.Get());
    for (auto& e : filters_)
        e.filter->JoinFilterGraph(nullptr, nullptr);
    filters_.clear();
    std::deque<Event> left;
    {
        // Events nobody fetched may still own a reference; they are moved out under the lock and
        // freed outside it.
        std::lock_guard lock(eventMutex_);
        left.swap(events_);
    }
    for (const Event& ev : left)
        FreeEventParams(ev.code, ev.param1, ev.param2);
}

HRESULT FilterGraph::queryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IFilterGraph::iid) {
        *ppv = static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this));
    } else if (riid == IMediaEvent::iid) {
        *ppv = static_cast<IMediaEvent*>(static_cast<IMediaEventEx*>(this));
    } else if (riid == IVideoWindow::iid && rendererWindow()) {
        *ppv = static_cast<IVideoWindow*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

bool FilterGraph::contains(IBaseFilter* filter) const {
    return std::any_of(filters_.begin(), filters_.end(),
                       [&](const Entry& e) { return e.filter.Get() == filter; });
}

bool FilterGraph::pinInGraph(IPin* pin) const {
    auto filter = filterOf(pin);
    return filter && contains(filter.Get());
}

std::wstring FilterGraph::uniqueName(const std::wstring& wanted) const {
    auto taken = [&](const std::wstring& n) {
        return std::any_of(filters_.begin(), filters_.end(),
                           [&](const Entry& e) { return e.name == n; });
    };
    if (!taken(wanted))
        return wanted;
    // If "Filter" is taken the next tries are "Filter 0001", "Filter 0002" and so on. The largest
    // int has 10 digits, so with the space and the terminator the suffix fits 16 characters.
    for (int i = 1;; ++i) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L" %04d", i);
        std::wstring candidate = wanted + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

HRESULT FilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
    if (!pFilter)
        return E_POINTER;
    FILTER_INFO info;
    if (SUCCEEDED(pFilter->QueryFilterInfo(&info)) && info.pGraph) {
        // QueryFilterInfo hands out a counted reference to the graph, which has to be given back.
        info.pGraph->Release();
        return E_UNEXPECTED; // already a member of a graph (this one or another)
    }
    std::wstring wanted = pName ? std::wstring(pName) : std::wstring();
    const bool named = !wanted.empty();
    if (!named) {
        auto* ours = dynamic_cast<FilterBase*>(pFilter);
        wanted = ours ? ours->defaultName() : std::wstring(L"Filter");
    }
    std::wstring name = uniqueName(wanted);
    // The filter joins first and is listed only on success, so a refusal leaves the list as it
    // was.
    const HRESULT hr = pFilter->JoinFilterGraph(
        static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this)), name.c_str());
    if (FAILED(hr))
        return hr;
    filters_.push_back({ComPtr<IBaseFilter>(pFilter), name});
    // Only a name the caller chose can count as a duplicate. The code still means success, so test
    // with FAILED rather than against S_OK.
    return named && name != wanted ? VFW_S_DUPLICATE_NAME : S_OK;
}

// Each pin holds its own side of a connection, so the peer is cleared as well; it is fetched first
// because the pin's own Disconnect would lose it.
void FilterGraph::disconnectAll(IBaseFilter* filter) {
    for (auto& pin : pinsOf(filter)) {
        if (auto peer = peerOf(pin.Get()))
            peer->Disconnect();
        pin->Disconnect();
    }
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* pFilter) {
    if (!pFilter)
        return E_POINTER;
    auto it = std::find_if(filters_.begin(), filters_.end(),
                           [&](const Entry& e) { return e.filter.Get() == pFilter; });
    if (it == filters_.end())
        return VFW_E_NOT_FOUND;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    ComPtr<IBaseFilter> keep = it->filter;
    disconnectAll(pFilter);
    pFilter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(it);
    return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    std::vector<ComPtr<IBaseFilter>> list;
    for (const auto& e : filters_)
        list.push_back(e.filter);
    *ppEnum = new SnapshotEnum<IEnumFilters, IBaseFilter>(std::move(list));
    return S_OK;
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
    if (!pName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    for (const auto& e : filters_)
        if (e.name == pName) {
            *ppFilter = e.filter.Get();
            (*ppFilter)->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!pinInGraph(ppinOut) || !pinInGraph(ppinIn))
        return VFW_E_NOT_IN_GRAPH;
    return ppinOut->Connect(ppinIn, pmt);
}

HRESULT FilterGraph::Reconnect(IPin* ppin) {
    if (!ppin)
        return E_POINTER;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    auto peer = peerOf(ppin);
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    // The caller may name either end; the connection is made from the output side. If the new
    // attempt fails, both pins stay disconnected.
    IPin* out = directionIs(ppin, PINDIR_OUTPUT) ? ppin : peer.Get();
    IPin* in = out == ppin ? peer.Get() : ppin;
    out->Disconnect();
    in->Disconnect();
    return out->Connect(in, nullptr);
}

HRESULT FilterGraph::Disconnect(IPin* ppin) {
    if (!ppin)
        return E_POINTER;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return ppin->Disconnect();
}

// Puts a new converter between the two pins. It becomes a member first, so that RemoveFilter can
// undo the attempt at whatever point it failed. That needs a stopped graph, which Connect has
// already checked.
HRESULT FilterGraph::connectThrough(IPin* out, IPin* in, const CLSID& converter) {
    ComPtr<IBaseFilter> conv;
    if (FAILED(CoCreateInstance(converter, &conv)) || !conv)
        return E_FAIL;
    if (FAILED(AddFilter(conv.Get(), nullptr)))
        return E_FAIL;
    auto convIn = firstFreePin(conv.Get(), PINDIR_INPUT);
    auto convOut = firstFreePin(conv.Get(), PINDIR_OUTPUT);
    if (convIn && convOut && out->Connect(convIn.Get(), nullptr) == S_OK) {
        if (convOut->Connect(in, nullptr) == S_OK)
            return S_OK;
    }
    RemoveFilter(conv.Get()); // also breaks a half-made connection
    return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!pinInGraph(ppinOut) || !pinInGraph(ppinIn))
        return VFW_E_NOT_IN_GRAPH;
    if (!directionIs(ppinOut, PINDIR_OUTPUT) || !directionIs(ppinIn, PINDIR_INPUT))
        return VFW_E_INVALID_DIRECTION;
    if (peerOf(ppinOut) || peerOf(ppinIn))
        return VFW_E_ALREADY_CONNECTED;
    if (ppinOut->Connect(ppinIn, nullptr) == S_OK)
        return S_OK;
    // Each failed attempt takes its converter out again, so the next class starts from the same
    // two free pins.
    for (const CLSID& clsid : converterClasses())
        if (connectThrough(ppinOut, ppinIn, clsid) == S_OK)
            return S_OK;
    return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Render(IPin* ppinOut) {
    if (!ppinOut)
        return E_POINTER;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!pinInGraph(ppinOut))
        return VFW_E_NOT_IN_GRAPH;
    if (!directionIs(ppinOut, PINDIR_OUTPUT))
        return VFW_E_INVALID_DIRECTION;
    if (peerOf(ppinOut))
        return VFW_E_ALREADY_CONNECTED;
    ComPtr<IBaseFilter> renderer;
    if (FAILED(CoCreateInstance(CLSID_VideoRenderer, &renderer)) || !renderer)
        return VFW_E_CANNOT_RENDER;
    if (FAILED(AddFilter(renderer.Get(), nullptr)))
        return VFW_E_CANNOT_RENDER;
    auto in = firstFreePin(renderer.Get(), PINDIR_INPUT);
    // Connect rather than a direct link, so a converter may go in front of the renderer. When
    // Connect fails it has removed its converters itself, which leaves just the renderer to take
    // out.
    if (in && Connect(ppinOut, in.Get()) == S_OK)
        return S_OK;
    RemoveFilter(renderer.Get());
    return VFW_E_CANNOT_RENDER;
}

// Depth-first walk that lists a filter after everything its outputs feed: a chain of source,
// grabber and renderer comes out as renderer, grabber, source, whatever order they were added in.
// The done set, filled on entry, ends loops and keeps a filter with several inputs from being
// listed twice.
std::vector<ComPtr<IBaseFilter>> FilterGraph::downstreamFirst() const {
    std::vector<ComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> done;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
        if (!done.insert(f).second)
            return;
        for (auto& pin : pinsOf(f))
            if (directionIs(pin.Get(), PINDIR_OUTPUT))
                if (auto peer = peerOf(pin.Get()))
                    if (auto down = filterOf(peer.Get()); down && contains(down.Get()))
                        visit(down.Get());
        order.emplace_back(f);
    };
    for (const auto& e : filters_)
        visit(e.filter.Get());
    return order;
}

void FilterGraph::stopAll() {
    auto order = downstreamFirst();
    // Sources first: once they have joined their threads nothing flows any more.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->Stop();
    state_ = State_Stopped;
}

HRESULT FilterGraph::Run() {
    if (state_ == State_Running)
        return S_OK;
    // Receivers start before the filters that feed them, so the first sample finds a running
    // filter. A failure stops the whole graph, including filters not yet started.
    for (auto& f : downstreamFirst()) {
        const HRESULT hr = f->Run(0);
        if (FAILED(hr)) {
            stopAll();
            return hr;
        }
    }
    state_ = State_Running;
    return S_OK;
}

HRESULT FilterGraph::Pause() {
    auto order = downstreamFirst();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->Pause();
    state_ = State_Paused;
    return S_OK;
}

HRESULT FilterGraph::Stop() {
    stopAll();
    return S_OK;
}

HRESULT FilterGraph::GetState(LONG, OAFilterState* pfs) {
    if (!pfs)
        return E_POINTER;
    *pfs = state_;
    return S_OK;
}

HRESULT FilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    HWND window;
    UINT message;
    LONG_PTR data;
    {
        // The window details are copied under the lock, so that waking readers and posting the
        // message can happen without holding it.
        std::lock_guard lock(eventMutex_);
        events_.push_back({EventCode, EventParam1, EventParam2});
        window = notifyWindow_;
        message = notifyMessage_;
        data = notifyData_;
    }
    eventArrived_.notify_all();
    if (window)
        PostMessage(window, message, 0, static_cast<LPARAM>(data));
    return S_OK;
}

HRESULT FilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                              LONG msTimeout) {
    if (!lEventCode || !lParam1 || !lParam2)
        return E_POINTER;
    std::unique_lock lock(eventMutex_);
    auto ready = [&] { return !events_.empty(); };
    // A negative timeout waits without limit, 0 only polls, and 250 waits up to 250 ms. The
    // predicate guards against spurious wake-ups.
    if (msTimeout < 0)
        eventArrived_.wait(lock, ready);
    else if (msTimeout > 0)
        eventArrived_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready);
    if (events_.empty()) {
        *lEventCode = 0;
        *lParam1 = *lParam2 = 0;
        return E_ABORT;
    }
    // Any reference in the parameters passes to the caller, who gives it back through
    // FreeEventParams.
    const Event ev = events_.front();
    events_.pop_front();
    *lEventCode = ev.code;
    *lParam1 = ev.param1;
    *lParam2 = ev.param2;
    return S_OK;
}

HRESULT FilterGraph::FreeEventParams(LONG lEventCode, LONG_PTR lParam1, LONG_PTR) {
    // Here only EC_DEVICE_LOST carries an object: its first parameter is a counted IUnknown, so
    // calling this twice for one event would release it twice.
    if (lEventCode == EC_DEVICE_LOST && lParam1)
        reinterpret_cast<IUnknown*>(lParam1)->Release();
    return S_OK;
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
    bool pending;
    {
        std::lock_guard lock(eventMutex_);
        notifyWindow_ = static_cast<HWND>(hwnd);
        notifyMessage_ = static_cast<UINT>(lMsg);
        notifyData_ = lInstanceData;
        // One message stands for the whole queue: with three events waiting a single message is
        // posted, so the receiver should call GetEvent until it returns E_ABORT.
        pending = !events_.empty();
    }
    // Events that came before the window was named are not left unannounced.
    if (hwnd && pending)
        PostMessage(static_cast<HWND>(hwnd), static_cast<UINT>(lMsg), 0,
                    static_cast<LPARAM>(lInstanceData));
    return S_OK;
}

ComPtr<IVideoWindow> FilterGraph::rendererWindow() const {
    // Members are asked in the order they were added, so with two renderers the first one gets the
    // window calls.
    for (const auto& e : filters_) {
        ComPtr<IVideoWindow> w;
        if (SUCCEEDED(e.filter->QueryInterface(IVideoWindow::iid, w.releaseAndGetVoidAddressOf())))
            return w;
    }
    return nullptr;
}

// Expands to several statements and a local named w, so it has to be a function's whole body and
// no parameter may be called w; hence w_ for the width below. The renderer is looked up on each
// call, so once it is removed the calls return E_NOINTERFACE.
#define FORWARD_TO_RENDERER(call)                                                                  \
    ComPtr<IVideoWindow> w = rendererWindow();                                                     \
    if (!w)                                                                                        \
        return E_NOINTERFACE;                                                                      \
    return w->call

HRESULT FilterGraph::put_Owner(OAHWND Owner) {
    FORWARD_TO_RENDERER(put_Owner(Owner));
}
HRESULT FilterGraph::get_Owner(OAHWND* Owner) {
    FORWARD_TO_RENDERER(get_Owner(Owner));
}
HRESULT FilterGraph::put_WindowStyle(LONG s) {
    FORWARD_TO_RENDERER(put_WindowStyle(s));
}
HRESULT FilterGraph::get_WindowStyle(LONG* s) {
    FORWARD_TO_RENDERER(get_WindowStyle(s));
}
HRESULT FilterGraph::SetWindowPosition(LONG l, LONG t, LONG w_, LONG h) {
    FORWARD_TO_RENDERER(SetWindowPosition(l, t, w_, h));
}
HRESULT FilterGraph::GetWindowPosition(LONG* l, LONG* t, LONG* w_, LONG* h) {
    FORWARD_TO_RENDERER(GetWindowPosition(l, t, w_, h));
}
HRESULT FilterGraph::put_Visible(LONG v) {
    FORWARD_TO_RENDERER(put_Visible(v));
}
HRESULT FilterGraph::get_Visible(LONG* v) {
    FORWARD_TO_RENDERER(get_Visible(v));
}

#undef FORWARD_TO_RENDERER

} // namespace dshow
