// Capture-side interfaces: the capture graph builder, stream configuration of a
// capture pin, the DV decoder's display size and the sample grabber with its
// callback. GUI-thread-only unless marked.
#pragma once

#include "platform/dshow/interfaces/graph.h"

struct ICaptureGraphBuilder2 : IUnknown {
    static constexpr IID iid{
        0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};
    // Attaches the graph the builder works on (adds a reference). E_UNEXPECTED when
    // it already has one.
    virtual HRESULT SetFiltergraph(IGraphBuilder* pfg) = 0;
    // The builder's graph; one is created on first use when none was set.
    virtual HRESULT GetFiltergraph(IGraphBuilder** ppfg) = 0;
    // Capture to file is not offered: E_NOTIMPL.
    virtual HRESULT SetOutputFileName(const GUID* pType, LPCWSTR lpstrFile, IBaseFilter** ppf,
                                      IUnknown** ppSink) = 0;
    // Finds riid on pf's pin of pCategory (and major type pType when given), else on
    // pf itself, its pins, then the filters downstream of it. E_NOINTERFACE and null
    // when nothing has it; E_POINTER without pf or ppint.
    virtual HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf,
                                  REFIID riid, void** ppint) = 0;
    // Connects pSource (a filter: its first unconnected output pin of pCategory/pType;
    // or an output pin) through pfCompressor (optional) to pfRenderer (optional; when
    // null the stream ends in a new video renderer). Converters are inserted where the
    // pins share no type. S_OK, or a failure with nothing of this call left in the graph.
    virtual HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                 IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) = 0;
    // Not offered: E_NOTIMPL.
    virtual HRESULT ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter,
                                  REFERENCE_TIME* pstart, REFERENCE_TIME* pstop, WORD wStartCookie,
                                  WORD wStopCookie) = 0;
    virtual HRESULT AllocCapFile(LPCWSTR lpstr, ULONGLONG dwlSize) = 0;
    // The num-th (0-based) pin of pSource in direction pindir matching pCategory and
    // pType, unconnected only when fUnconnected. VFW_E_NOT_FOUND when there is none.
    virtual HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory,
                            const GUID* pType, BOOL fUnconnected, int num, IPin** ppPin) = 0;
};

// Formats of a capture pin, in the device's own order.
struct IAMStreamConfig : IUnknown {
    static constexpr IID iid{
        0xC6E13340, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
    // Sets the pin's format from one of its capabilities (subtype, size and major type
    // must match one; the frame interval is taken when within its range). From then on
    // the pin offers only that type. null: back to the default. VFW_E_NOT_STOPPED while
    // running, VFW_E_ALREADY_CONNECTED when connected, VFW_E_INVALIDMEDIATYPE otherwise.
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* pmt) = 0;
    // The current format, as a new task-memory record (the caller deletes it).
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
    // Number of capabilities and the size of one capability record
    // (sizeof(VIDEO_STREAM_CONFIG_CAPS)).
    virtual HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) = 0;
    // Capability iIndex: its media type (task memory, the caller's) and its record in
    // pSCC (room for the size given above). S_FALSE past the end.
    virtual HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;
};

// The DV video decoder's output size (DVRESOLUTION_* codes).
struct IIPDVDec : IUnknown {
    static constexpr IID iid{
        0xB8E8BD60, 0x0BFE, 0x11D0, {0xAF, 0x91, 0x00, 0xAA, 0x00, 0xB6, 0x7A, 0x42}};
    virtual HRESULT get_IPDisplay(int* displayPix) = 0;
    // E_INVALIDARG for codes other than 1000 to 1003; VFW_E_NOT_STOPPED while running.
    // A connected output offers the new size from its next connection.
    virtual HRESULT put_IPDisplay(int displayPix) = 0;
};

// Called by the sample grabber on the streaming thread for every sample it passes.
struct ISampleGrabberCB : IUnknown {
    static constexpr IID iid{
        0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
    virtual HRESULT SampleCB(double SampleTime, IMediaSample* pSample) = 0;
    virtual HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) = 0;
};

struct ISampleGrabber : IUnknown {
    static constexpr IID iid{
        0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
    // After one sample the grabber passes no more and queues EC_COMPLETE.
    virtual HRESULT SetOneShot(BOOL OneShot) = 0;
    // Restricts what the input accepts: majortype, subtype and formattype each when not
    // GUID_NULL; the format block is not looked at. Acts on the next connection.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) = 0;
    // The input connection's type into *pType (format block in task memory).
    // VFW_E_NOT_CONNECTED when the input is unconnected.
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) = 0;
    // Keeps a copy of the latest sample for GetCurrentBuffer.
    virtual HRESULT SetBufferSamples(BOOL BufferThem) = 0;
    // *pBufferSize bytes of the buffered sample into pBuffer (null pBuffer: just the size).
    // VFW_E_WRONG_STATE when not buffering, E_OUTOFMEMORY when the buffer is too small.
    virtual HRESULT GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) = 0;
    virtual HRESULT GetCurrentSample(IMediaSample** ppSample) = 0;
    // 0: SampleCB, 1: BufferCB. pCallback may be null (no callback). The grabber holds a
    // reference until the callback is replaced and the graph has stopped, or it dies.
    virtual HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) = 0;
};
