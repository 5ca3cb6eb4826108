// FilterBase: the common body of the framework's filters: pins, name and graph
// membership, state changes, and event reporting to the graph from any thread.
// Subclasses say which types their pins take and offer and what a sample does.
#pragma once

#include "platform/com/comobject.h"
#include "platform/dshow/base/pin.h"
#include "platform/dshow/interfaces/graph.h"
#include "platform/frames/chain.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace dshow {

// Where the running frame path goes through a filter: the stage it hands over
// (null: none, the frame goes on unchanged) and the output the path goes on from
// (null: it ends here).
struct FrameRoute {
    std::shared_ptr<frames::FrameStage> stage;
    OutputPin* next = nullptr;
};

class FilterBase : public ComObject<IBaseFilter> {
public:
    FilterBase(const CLSID& clsid, std::wstring defaultName);

    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

    // Framework side. State: any thread.
    FILTER_STATE state() const { return state_.load(); }
    bool isStopped() const { return state_.load() == State_Stopped; }
    const std::wstring& defaultName() const { return defaultName_; }
    // The filter's own pins in the order it made them (the fuzz rig wires them by hand).
    PinBase* pinAt(std::size_t i) const { return pins_[i].get(); }

    // Queues an event in the graph. Any thread. False when the filter is in no graph
    // (the caller keeps what the parameters hold).
    bool NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    // Queues EC_DEVICE_LOST-style events that carry a reference to this filter.
    bool notifyEventWithSelf(LONG code, LONG_PTR param2);

    // Whether an input pin takes a type: S_OK or S_FALSE.
    virtual HRESULT CheckInputType(InputPin* pin, const MediaType& type);
    // Type index of an output pin: S_OK, or VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT getOutputType(OutputPin* pin, int index, MediaType* type);
    // A connection was made (a failure undoes it) / broken.
    virtual HRESULT CompleteConnect(PinBase* pin);
    virtual void BreakConnect(PinBase* pin);
    // A sample reached an input pin (streaming thread; the filter is running).
    virtual HRESULT Receive(InputPin* pin, IMediaSample* sample);
    // The running frame path through this filter from `in` (GUI thread, at Run).
    // False when the filter takes part only through its input pin's Receive (the
    // default): the path then ends there.
    virtual bool frameRoute(InputPin* in, FrameRoute* route);

protected:
    ~FilterBase() override;

    // State hooks, GUI thread. onRun: from stopped or paused to running; onStop:
    // leaving running (a source joins its thread here).
    virtual HRESULT onRun(REFERENCE_TIME start);
    virtual void onStop();

    template <class P, class... Args> P* AddPin(Args&&... args) {
        auto pin = std::make_unique<P>(this, std::forward<Args>(args)...);
        P* raw = pin.get();
        pins_.push_back(std::move(pin));
        return raw;
    }

private:
    CLSID clsid_;
    std::wstring defaultName_;
    std::wstring name_;
    IFilterGraph* graph_ = nullptr; // not counted: the graph owns us
    std::mutex sinkMutex_; // guards sink_ for events from any thread (set with graph_, name_)
    IMediaEventSink* sink_ = nullptr; // the graph's, valid while graph_ is set
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::vector<std::unique_ptr<PinBase>> pins_;
};

} // namespace dshow
