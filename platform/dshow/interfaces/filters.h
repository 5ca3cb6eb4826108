// Filters, pins and samples: the interfaces a graph is made of. A filter owns its
// pins (a pin's references count on its filter); a connected pin knows its peer
// and the connection's media type. Samples are immutable once delivered and are
// shared, not copied, by every filter that passes them on.
//
// Threads: everything here is GUI-thread-only except what is marked "any thread"
// or "streaming thread". Connecting and disconnecting need a stopped filter.
#pragma once

#include "platform/com/unknown.h"
#include "platform/dshow/errors.h"
#include "platform/dshow/mediatype.h"

#include <cstdint>

using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LONG_PTR = std::intptr_t;

struct IFilterGraph;
struct IBaseFilter;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

inline constexpr int MAX_PIN_NAME = 128;
inline constexpr int MAX_FILTER_NAME = 128;

// Filled by IPin::QueryPinInfo; the receiver releases pFilter.
struct PIN_INFO {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    wchar_t achName[MAX_PIN_NAME];
};

// Filled by IBaseFilter::QueryFilterInfo; the receiver releases pGraph when set.
struct FILTER_INFO {
    wchar_t achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
};

// One buffer of media data with its length and stream times. Read-only for every
// receiver: a sample has no setters, so no receiver can change what another sees.
// Any thread.
struct IMediaSample : IUnknown {
    static constexpr IID iid{
        0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // The first byte of the data; the bytes must not be written.
    virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
    // Capacity of the buffer in bytes.
    virtual LONG GetSize() = 0;
    // Stream times in 100 ns units since the graph ran; VFW_E_SAMPLE_TIME_NOT_SET-like
    // failure (E_FAIL) when the producer gave none.
    virtual HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
    // S_OK when the sample starts a key frame, S_FALSE otherwise.
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    // Bytes of valid data (may be less than GetSize, or 0).
    virtual LONG GetActualDataLength() = 0;
    // S_FALSE and null: the type is the connection's.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) = 0;
};

// The receiving side of a connection. Streaming thread.
struct IMemInputPin : IUnknown {
    static constexpr IID iid{
        0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Takes one sample; keeps it only by AddRef. S_OK, S_FALSE (no more wanted) or a
    // failure (VFW_E_WRONG_STATE when stopped, VFW_E_NOT_CONNECTED).
    virtual HRESULT Receive(IMediaSample* pSample) = 0;
    // S_FALSE: Receive never waits for another thread.
    virtual HRESULT ReceiveCanBlock() = 0;
};

// Media types of a pin, one at a time; each handed out is the caller's (task memory:
// free the format block and the record).
struct IEnumMediaTypes : IUnknown {
    static constexpr IID iid{
        0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
    virtual HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cMediaTypes) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** ppEnum) = 0;
};

struct IPin : IUnknown {
    static constexpr IID iid{
        0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Output pins: connects to pReceivePin, offering this pin's types in order (then
    // the receiver's) unless pmt fixes one; a partial pmt (GUID_NULL fields) filters.
    // VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED, VFW_E_NO_ACCEPTABLE_TYPES.
    virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
    // Input pins: accepts or refuses one type from the connecting output pin.
    virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
    // Breaks this side of the connection only. S_FALSE when not connected.
    virtual HRESULT Disconnect() = 0;
    // The peer (AddRef'd) or VFW_E_NOT_CONNECTED and null.
    virtual HRESULT ConnectedTo(IPin** pPin) = 0;
    // The connection's type into *pmt (format block in task memory, the caller's).
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
    // The pin's name in task memory.
    virtual HRESULT QueryId(LPWSTR* Id) = 0;
    // S_OK when the pin would accept the type now, S_FALSE when not.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
};

struct IEnumPins : IUnknown {
    static constexpr IID iid{
        0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // S_OK when all asked for were returned (each AddRef'd), S_FALSE when fewer.
    virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cPins) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** ppEnum) = 0;
};

struct IBaseFilter : IUnknown {
    static constexpr IID iid{
        0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
    // State changes normally come from the graph (IMediaControl), which orders them.
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
    virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
    // The filter's pins in a fixed order (inputs first).
    virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
    virtual HRESULT FindPin(LPCWSTR Id, IPin** ppPin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
    // Called by the graph only: it does not add a reference to the graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
};

struct IEnumFilters : IUnknown {
    static constexpr IID iid{
        0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cFilters) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** ppEnum) = 0;
};
