// The media-sample adapter over a frame.
#include "platform/dshow/base/sample.h"

#include <cstring>
#include <new>

namespace dshow {

// Wraps a counted frame as a media sample, and turns a media sample back into a frame. wrap hands
// its caller the first reference, and the last Release deletes the sample and drops its hold on
// the frame. On the way in, frameOf shares the frame of a Sample and copies the data of any other
// implementation.
Sample* Sample::wrap(frames::FrameRef frame) {
    if (!frame)
        return nullptr;
    return new (std::nothrow) Sample(std::move(frame));
}

HRESULT Sample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IMediaSample::iid) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG Sample::Release() {
    // The count is kept in a local because refs_ is gone once the object is deleted.
    const ULONG n = --refs_;
    if (n == 0)
        delete this; // the frame goes back to its pool with its last reference
    return n;
}

HRESULT Sample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = frame_->data();
    return S_OK;
}

HRESULT Sample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!frame_->hasTime())
        return E_FAIL;
    *pTimeStart = frame_->start();
    *pTimeEnd = frame_->end();
    return S_OK;
}

HRESULT Sample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    // S_FALSE with a null type tells the reader that the format has not changed from the
    // connection's type.
    return S_FALSE;
}

frames::FrameRef frameOf(IMediaSample* sample) {
    if (!sample)
        return nullptr;
    // No bytes are copied here, so whoever holds the result sees the same buffer as the sample.
    if (auto* ours = dynamic_cast<Sample*>(sample))
        return ours->frame();
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || length < 0)
        return nullptr;
    frames::FrameRef frame = frames::Frame::make(static_cast<std::size_t>(length));
    if (!frame)
        return nullptr;
    if (length)
        std::memcpy(frame->data(), data, static_cast<std::size_t>(length));
    frame->setLength(static_cast<std::size_t>(length));
    REFERENCE_TIME start = 0, end = 0;
    // Without valid times the frame keeps the state make gave it, and the zeros above are never
    // passed on as times.
    if (sample->GetTime(&start, &end) == S_OK)
        frame->setTimes(start, end);
    return frame;
}

} // namespace dshow
