// Sample grabber.
#include "platform/dshow/filters/sample_grabber.h"

#include "platform/dshow/base/chain_builder.h"
#include "platform/dshow/base/sample.h"
#include "platform/dshow/uuids.h"

#include <cstring>

namespace dshow {

// Hands passing frames to a registered callback and, on request, keeps a copy of the latest one.
// Receive and frameRoute both lead into tap_, whose function is show; samples then go on to the
// output. Control calls reach the streaming thread through atomics, while the copy has its own
// mutex. A callback replaced while the filter runs is parked in retired_ until onStop, since show
// uses the pointer without taking a reference.
SampleGrabber::SampleGrabber()
    : FilterBase(CLSID_SampleGrabber, L"SampleGrabber"),
      tap_([this](const frames::Frame& frame) { show(frame); }) {
    input_ = AddPin<InputPin>(L"Input");
    output_ = AddPin<OutputPin>(L"Output");
}

SampleGrabber::~SampleGrabber() {
    if (ISampleGrabberCB* cb = callback_.exchange(nullptr))
        cb->Release();
    for (ISampleGrabberCB* cb : retired_)
        cb->Release();
}

HRESULT SampleGrabber::queryExtraInterface(REFIID riid, void** ppv) {
    if (riid != ISampleGrabber::iid)
        return E_NOINTERFACE;
    *ppv = static_cast<ISampleGrabber*>(this);
    AddRef();
    return S_OK;
}

HRESULT SampleGrabber::SetOneShot(BOOL OneShot) {
    oneShot_ = OneShot != FALSE;
    // Clearing the flag and opening the tap re-arms a grabber that has already had its shot,
    // without a new run.
    shotTaken_ = false;
    tap_.open();
    return S_OK;
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* pType) {
    accept_ = pType ? MediaType(*pType) : MediaType();
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pType) {
    if (!pType)
        return E_POINTER;
    if (!input_->IsConnected()) {
        std::memset(pType, 0, sizeof *pType);
        return VFW_E_NOT_CONNECTED;
    }
    return input_->connectionType().copyTo(pType);
}

HRESULT SampleGrabber::SetBufferSamples(BOOL BufferThem) {
    buffer_ = BufferThem != FALSE;
    return S_OK;
}

HRESULT SampleGrabber::GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) {
    if (!pBufferSize)
        return E_POINTER;
    std::lock_guard lock(bufferMutex_);
    // haveCopy_ tells "no frame copied yet" apart from a copied frame of zero bytes.
    if (!buffer_ || !haveCopy_)
        return VFW_E_WRONG_STATE;
    const LONG size = static_cast<LONG>(copy_.size());
    // A null buffer only asks for the size: a caller passes null, allocates what comes back, then
    // calls again with that size in *pBufferSize.
    if (!pBuffer) {
        *pBufferSize = size;
        return S_OK;
    }
    if (*pBufferSize < size)
        return E_OUTOFMEMORY;
    std::memcpy(pBuffer, copy_.data(), copy_.size());
    *pBufferSize = size;
    return S_OK;
}

HRESULT SampleGrabber::GetCurrentSample(IMediaSample** ppSample) {
    if (!ppSample)
        return E_POINTER;
    *ppSample = nullptr;
    return E_NOTIMPL;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) {
    if (WhichMethodToCallback != 0 && WhichMethodToCallback != 1)
        return E_INVALIDARG;
    if (pCallback)
        pCallback->AddRef();
    // Stored before the exchange, so a streaming thread that loads the new callback also sees the
    // method set for it.
    method_ = WhichMethodToCallback;
    ISampleGrabberCB* old = callback_.exchange(pCallback);
    if (old) {
        // The streaming thread may be inside the old callback right now.
        if (isStopped())
            old->Release();
        else
            retired_.push_back(old);
    }
    return S_OK;
}

HRESULT SampleGrabber::CheckInputType(InputPin*, const MediaType& type) {
    // S_FALSE is a refusal here yet passes SUCCEEDED, so callers have to compare with S_OK.
    if (type.empty())
        return S_FALSE;
    if (!accept_.empty() && !type.MatchesPartial(accept_.ptr()))
        return S_FALSE;
    // A connected output keeps its type.
    if (output_->IsConnected() && !(output_->connectionType() == type))
        return S_FALSE;
    return S_OK;
}

HRESULT SampleGrabber::getOutputType(OutputPin*, int index, MediaType* type) {
    if (index != 0 || !input_->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *type = input_->connectionType();
    return S_OK;
}

HRESULT SampleGrabber::onRun(REFERENCE_TIME) {
    shotTaken_ = false;
    tap_.open();
    return S_OK;
}

void SampleGrabber::onStop() {
    for (ISampleGrabberCB* cb : retired_)
        cb->Release();
    retired_.clear();
}

void SampleGrabber::show(const frames::Frame& frame) {
    // Frame times count 100 ns units and the callback gets seconds: a start of 12,500,000 becomes
    // 1.25. A frame without a time reports 0.0.
    const double time = frame.hasTime() ? double(frame.start()) / 1e7 : 0.0;
    BYTE* data = const_cast<BYTE*>(frame.data());
    const auto length = static_cast<LONG>(frame.length());
    if (buffer_.load(std::memory_order_relaxed)) {
        std::lock_guard lock(bufferMutex_);
        copy_.assign(data, data + length);
        haveCopy_ = true;
    }
    if (ISampleGrabberCB* cb = callback_.load(std::memory_order_acquire)) {
        if (method_.load(std::memory_order_relaxed) == 0) {
            if (Sample* sample = Sample::wrap(frames::FrameRef(frame))) {
                cb->SampleCB(time, sample);
                // Drops this function's own reference; a callback that wants the sample later must
                // hold one itself.
                sample->Release();
            }
        } else {
            cb->BufferCB(time, data, length);
        }
    }
    // The event only queues: the shot's frame still goes on to the renderer.
    if (oneShot_.load(std::memory_order_relaxed) && !shotTaken_.exchange(true)) {
        // The exchange above lets one frame through per arming, so EC_COMPLETE is not queued again
        // by frames already on their way.
        tap_.shut();
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
}

HRESULT SampleGrabber::Receive(InputPin*, IMediaSample* sample) {
    frames::FrameRef frame = frameOf(sample);
    if (!frame || !tap_.process(frame))
        return S_FALSE;
    if (output_->IsConnected())
        output_->Deliver(sample);
    return S_OK;
}

bool SampleGrabber::frameRoute(InputPin*, FrameRoute* route) {
    route->stage = handOverStage(this, &tap_);
    route->next = output_;
    return true;
}

} // namespace dshow
