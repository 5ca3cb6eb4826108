// FilterBase: membership, state and events.
#include "platform/dshow/base/filter.h"

#include "platform/dshow/base/enumerators.h"

namespace dshow {

// Gives a filter its default behaviour: it tracks the running state, lists and finds pins,
// remembers its graph and passes events to the graph's sink. Run, Pause and Stop drive the state
// and call onRun or onStop when Running is entered or left. Events reach a sink only between
// joining a graph that offers one and leaving it. The hooks at the end decline or do nothing until
// a derived filter supplies its own.
FilterBase::FilterBase(const CLSID& clsid, std::wstring defaultName)
    : clsid_(clsid), defaultName_(std::move(defaultName)) {}

FilterBase::~FilterBase() = default;

HRESULT FilterBase::GetClassID(CLSID* pClassID) {
    if (!pClassID)
        return E_POINTER;
    *pClassID = clsid_;
    return S_OK;
}

HRESULT FilterBase::Stop() {
    // The hook runs before the state changes, so code checking the state meanwhile still sees
    // Running. Stopping a paused or stopped filter skips it.
    if (state_.load() == State_Running)
        onStop();
    state_ = State_Stopped;
    return S_OK;
}

HRESULT FilterBase::Pause() {
    // Leaving Running for Paused uses the same hook as Stop; Stopped to Paused calls none.
    if (state_.load() == State_Running)
        onStop();
    state_ = State_Paused;
    return S_OK;
}

HRESULT FilterBase::Run(REFERENCE_TIME tStart) {
    if (state_.load() == State_Running)
        return S_OK;
    // Receivers check the state, so a filter is running before its hook starts a
    // thread that may deliver to it; a failed start puts it back.
    const FILTER_STATE before = state_.exchange(State_Running);
    const HRESULT hr = onRun(tStart);
    if (FAILED(hr)) {
        state_ = before;
        return hr;
    }
    return S_OK;
}

HRESULT FilterBase::GetState(DWORD, FILTER_STATE* State) {
    if (!State)
        return E_POINTER;
    *State = state_.load();
    return S_OK;
}

HRESULT FilterBase::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    std::vector<ComPtr<IPin>> pins;
    for (const auto& p : pins_)
        pins.emplace_back(static_cast<IPin*>(p.get()));
    *ppEnum = new SnapshotEnum<IEnumPins, IPin>(std::move(pins));
    return S_OK;
}

HRESULT FilterBase::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!Id || !ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    for (const auto& p : pins_)
        if (p->name() == Id) {
            *ppPin = p.get();
            (*ppPin)->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT FilterBase::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    copyName(pInfo->achName, MAX_FILTER_NAME, graph_ ? name_ : std::wstring());
    pInfo->pGraph = graph_;
    // The filter holds its graph uncounted, but the caller receives a counted reference and must
    // release it.
    if (graph_)
        graph_->AddRef();
    return S_OK;
}

HRESULT FilterBase::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    IMediaEventSink* sink = nullptr;
    if (pGraph) {
        ComPtr<IMediaEventSink> s;
        // The query's reference ends with this block. Keeping it would form a cycle with the
        // graph's reference to the filter. A graph without this interface leaves the sink null,
        // and NotifyEvent then returns false.
        if (SUCCEEDED(pGraph->QueryInterface(IMediaEventSink::iid, s.releaseAndGetVoidAddressOf())))
            sink = s.Get(); // not counted, like the graph itself
    }
    std::lock_guard lock(sinkMutex_);
    graph_ = pGraph;
    sink_ = sink;
    name_ = pGraph && pName ? std::wstring(pName) : std::wstring();
    return S_OK;
}

bool FilterBase::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    // Held through Notify, so another thread's JoinFilterGraph cannot replace the uncounted sink
    // while it is in use.
    std::lock_guard lock(sinkMutex_);
    if (!sink_)
        return false;
    sink_->Notify(code, param1, param2);
    return true;
}

bool FilterBase::notifyEventWithSelf(LONG code, LONG_PTR param2) {
    std::lock_guard lock(sinkMutex_);
    // In a graph means the graph holds a reference, so taking one here is safe even
    // when this runs on another thread while the last outside reference goes.
    if (!sink_)
        return false;
    IUnknown* self = static_cast<IBaseFilter*>(this);
    self->AddRef();
    // The reference taken above travels with the event as its first parameter and is not released
    // here.
    sink_->Notify(code, reinterpret_cast<LONG_PTR>(self), param2);
    return true;
}

// S_FALSE passes SUCCEEDED, so callers must compare with S_OK to notice that the type was not
// accepted.
HRESULT FilterBase::CheckInputType(InputPin*, const MediaType&) {
    return S_FALSE;
}
HRESULT FilterBase::getOutputType(OutputPin*, int, MediaType*) {
    return VFW_S_NO_MORE_ITEMS;
}
HRESULT FilterBase::CompleteConnect(PinBase*) {
    return S_OK;
}
void FilterBase::BreakConnect(PinBase*) {}
// False makes buildFrameChain end the path with Receive on this filter's input pin.
bool FilterBase::frameRoute(InputPin*, FrameRoute*) {
    return false;
}

HRESULT FilterBase::Receive(InputPin*, IMediaSample*) {
    return S_OK;
}
HRESULT FilterBase::onRun(REFERENCE_TIME) {
    return S_OK;
}
void FilterBase::onStop() {}

} // namespace dshow
