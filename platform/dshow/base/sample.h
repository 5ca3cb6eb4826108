// The media-sample face of a frame, for the places that still speak the graph's
// interface: the grabber's SampleCB, the DV splitter's audio, graphs wired by
// hand and pins' Receive. A Sample holds a counted frame; frameOf finds the frame
// again on the way in.
#pragma once

#include "platform/dshow/interfaces/filters.h"
#include "platform/frames/frame.h"

#include <atomic>

namespace dshow {

class Sample final : public IMediaSample {
public:
    // A new sample over the frame, with one reference; null for a null frame.
    static Sample* wrap(frames::FrameRef frame);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT GetPointer(BYTE** ppBuffer) override;
    LONG GetSize() override { return static_cast<LONG>(frame_->capacity()); }
    HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT IsSyncPoint() override { return S_OK; }
    HRESULT IsDiscontinuity() override { return S_FALSE; }
    LONG GetActualDataLength() override { return static_cast<LONG>(frame_->length()); }
    HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;

    // The producer's side, before delivery.
    BYTE* data() { return frame_->data(); }
    std::size_t capacity() const { return frame_->capacity(); }
    void setLength(std::size_t n) { frame_->setLength(n); }
    void setTimes(REFERENCE_TIME start, REFERENCE_TIME end) { frame_->setTimes(start, end); }
    const frames::FrameRef& frame() const { return frame_; }

private:
    explicit Sample(frames::FrameRef frame) : frame_(std::move(frame)) {}
    ~Sample() = default;

    std::atomic<ULONG> refs_{1};
    frames::FrameRef frame_;
};

// The frame a sample carries: ours is shared, anyone else's copied into a frame of
// its own (length and times kept). Null for a null sample or no memory.
frames::FrameRef frameOf(IMediaSample* sample);

// A pool of equal-sized samples, over a frame pool. Any thread.
class SamplePool {
public:
    SamplePool(std::size_t bufferSize, int maxSamples) : frames_(bufferSize, maxSamples) {}

    // A free sample with one reference, length 0 and no times; null when maxSamples
    // are out (the producer then drops the frame).
    Sample* acquire() { return Sample::wrap(frames_.acquire()); }
    std::size_t bufferSize() const { return frames_.bufferSize(); }

private:
    frames::FramePool frames_;
};

} // namespace dshow
