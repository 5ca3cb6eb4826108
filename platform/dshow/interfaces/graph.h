// The filter graph's interfaces: membership and connection (IFilterGraph,
// IGraphBuilder), running (IMediaControl), events (IMediaEvent/IMediaEventEx,
// IMediaEventSink for filters) and the video window of the graph's renderer.
//
// Threads: GUI-thread-only unless marked. The graph owns its filters by reference
// count and knows them by name. Run starts the sources last; Stop stops the
// sources first and returns only when their streaming threads have ended.
#pragma once

#include "platform/dshow/interfaces/filters.h"
#include "platform/win/messages.h"

struct IFilterGraph : IUnknown {
    static constexpr IID iid{
        0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Adds a reference to pFilter and gives it pName, or a name of its own when pName
    // is null or empty (S_OK). A name already used is made unique by a " 0001"-style
    // suffix and VFW_S_DUPLICATE_NAME returned. E_UNEXPECTED: already in a graph.
    virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
    // Disconnects every pin of pFilter and drops the graph's reference.
    // VFW_E_NOT_FOUND when not in this graph; VFW_E_NOT_STOPPED while running.
    virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
    // The filter of that exact name (AddRef'd), or VFW_E_NOT_FOUND and null.
    virtual HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
    // Connects two pins without inserting anything.
    virtual HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT Reconnect(IPin* ppin) = 0;
    // Disconnects that one pin (callers disconnect both ends). S_FALSE when it was not
    // connected; VFW_E_NOT_STOPPED while running.
    virtual HRESULT Disconnect(IPin* ppin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
    static constexpr IID iid{
        0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Intelligent connection: directly if the pins share a type, otherwise through
    // one registered converter added to the graph; nothing added stays on failure.
    virtual HRESULT Connect(IPin* ppinOut, IPin* ppinIn) = 0;
    // Renders an output pin: connects it (with converters as needed) to a new video
    // renderer. VFW_E_CANNOT_RENDER when nothing fits; nothing added stays.
    virtual HRESULT Render(IPin* ppinOut) = 0;
};

using OAFilterState = LONG;

struct IMediaControl : IUnknown {
    static constexpr IID iid{
        0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Runs downstream filters first, sources last. A failing filter's code is returned
    // and the graph is stopped again.
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Stops sources first and joins their streaming threads: after it returns no
    // sample reaches any filter or callback.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
    virtual HRESULT StopWhenReady() = 0;
};

struct IMediaEvent : IUnknown {
    static constexpr IID iid{
        0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Takes the oldest queued event. Waits up to msTimeout (-1: forever); when the
    // queue stays empty, E_ABORT. Each event taken must go to FreeEventParams.
    virtual HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                             LONG msTimeout) = 0;
    // Releases what an event's parameters hold (EC_DEVICE_LOST: the filter reference).
    virtual HRESULT FreeEventParams(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

struct IMediaEventEx : IMediaEvent {
    static constexpr IID iid{
        0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // From now on every event queued (from any thread) posts lMsg to hwnd with
    // wParam 0 and lParam lInstanceData. hwnd 0 stops the posting.
    virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
};

// How filters report events to their graph. Any thread.
struct IMediaEventSink : IUnknown {
    static constexpr IID iid{
        0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    virtual HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

// The window of the video renderer in the graph; the graph hands out its own
// forwarder, E_NOINTERFACE when the graph has no renderer. GUI thread only.
struct IVideoWindow : IUnknown {
    static constexpr IID iid{
        0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Makes the renderer's widget a child of the owner window's widget (0: none).
    virtual HRESULT put_Owner(OAHWND Owner) = 0;
    virtual HRESULT get_Owner(OAHWND* Owner) = 0;
    virtual HRESULT put_WindowStyle(LONG WindowStyle) = 0;
    virtual HRESULT get_WindowStyle(LONG* WindowStyle) = 0;
    // In the owner's client coordinates.
    virtual HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
    virtual HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
    // OATRUE or OAFALSE.
    virtual HRESULT put_Visible(LONG Visible) = 0;
    virtual HRESULT get_Visible(LONG* pVisible) = 0;
};
