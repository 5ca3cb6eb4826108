// The sample grabber: passes samples from its input to its output unchanged and
// shows each to a callback on the streaming thread. Unarmed work per sample is
// one atomic load and the callback call: no allocation, copy or lock unless
// SetBufferSamples asked for a copy.
#pragma once

#include "platform/dshow/base/filter.h"
#include "platform/dshow/interfaces/capture.h"
#include "platform/frames/grab_tap.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace dshow {

class SampleGrabber final : public FilterBase, public ISampleGrabber {
public:
    SampleGrabber();

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FilterBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    HRESULT SetOneShot(BOOL OneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) override;
    HRESULT SetBufferSamples(BOOL BufferThem) override;
    HRESULT GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) override;
    HRESULT GetCurrentSample(IMediaSample** ppSample) override;
    HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) override;

    HRESULT CheckInputType(InputPin* pin, const MediaType& type) override;
    HRESULT getOutputType(OutputPin* pin, int index, MediaType* type) override;
    // Streaming thread: through its tap, the same sample on to the output; S_FALSE
    // when a one-shot grabber has had its shot (the sample goes no further).
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // Its stage: the grab tap, frame unchanged.
    bool frameRoute(InputPin* in, FrameRoute* route) override;

protected:
    ~SampleGrabber() override;
    HRESULT queryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT onRun(REFERENCE_TIME start) override;
    void onStop() override;

private:
    // The tap's function: the buffer copy, the callback and the one shot's end.
    void show(const frames::Frame& frame);

    InputPin* input_;
    OutputPin* output_;
    MediaType accept_; // empty: anything
    std::atomic<ISampleGrabberCB*> callback_{nullptr};
    std::atomic<int> method_{0};
    std::vector<ISampleGrabberCB*> retired_; // replaced while running; released at stop
    std::atomic<bool> oneShot_{false};
    std::atomic<bool> shotTaken_{false};
    std::atomic<bool> buffer_{false};
    std::mutex bufferMutex_; // guards copy_ and haveCopy_
    std::vector<BYTE> copy_;
    bool haveCopy_ = false;
    frames::GrabTap tap_; // shut once a one-shot grabber has had its shot
};

} // namespace dshow
