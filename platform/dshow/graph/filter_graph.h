// The filter graph: owns its filters by reference and name, connects pins
// (directly or through a registered converter), runs and stops them in stream
// order, keeps the event queue, and forwards IVideoWindow to its renderer.
#pragma once

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/dshow/interfaces/graph.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace dshow {

class FilterGraph final
    : public ComObject<IGraphBuilder, IMediaControl, IMediaEventEx, IMediaEventSink>,
      public IVideoWindow {
public:
    FilterGraph() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return ComObject::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ComObject::AddRef(); }
    ULONG Release() override { return ComObject::Release(); }

    // IFilterGraph / IGraphBuilder (GUI thread)
    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    HRESULT RemoveFilter(IBaseFilter* pFilter) override;
    HRESULT EnumFilters(IEnumFilters** ppEnum) override;
    HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Reconnect(IPin* ppin) override;
    HRESULT Disconnect(IPin* ppin) override;
    HRESULT SetDefaultSyncSource() override { return S_OK; }
    HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override;
    HRESULT Render(IPin* ppinOut) override;

    // IMediaControl (GUI thread)
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;
    HRESULT StopWhenReady() override { return Stop(); }

    // IMediaEvent(Ex): GetEvent and FreeEventParams any thread; SetNotifyWindow GUI thread.
    HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                     LONG msTimeout) override;
    HRESULT FreeEventParams(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
    HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;

    // IMediaEventSink: any thread.
    HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    // IVideoWindow, forwarded to the renderer in the graph (GUI thread).
    HRESULT put_Owner(OAHWND Owner) override;
    HRESULT get_Owner(OAHWND* Owner) override;
    HRESULT put_WindowStyle(LONG WindowStyle) override;
    HRESULT get_WindowStyle(LONG* WindowStyle) override;
    HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    HRESULT put_Visible(LONG Visible) override;
    HRESULT get_Visible(LONG* pVisible) override;

protected:
    ~FilterGraph() override;
    HRESULT queryExtraInterface(REFIID riid, void** ppv) override;

private:
    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::wstring name;
    };
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    bool contains(IBaseFilter* filter) const;
    bool pinInGraph(IPin* pin) const;
    std::wstring uniqueName(const std::wstring& wanted) const;
    // Filters ordered so each comes after everything downstream of it.
    std::vector<ComPtr<IBaseFilter>> downstreamFirst() const;
    void stopAll();
    void disconnectAll(IBaseFilter* filter);
    ComPtr<IVideoWindow> rendererWindow() const;
    HRESULT connectThrough(IPin* out, IPin* in, const CLSID& converter);

    std::vector<Entry> filters_;
    FILTER_STATE state_ = State_Stopped;

    std::mutex eventMutex_; // guards events_ and the notify window, message and data
    std::condition_variable eventArrived_;
    std::deque<Event> events_;
    HWND notifyWindow_ = 0;
    UINT notifyMessage_ = 0;
    LONG_PTR notifyData_ = 0;
};

// The converter classes intelligent connection tries, in order.
const std::vector<CLSID>& converterClasses();

} // namespace dshow
