// Samples and the pool they come from. A producer takes a sample from its pool,
// fills it (the only writes it ever gets) and delivers it; receivers only read
// and AddRef. When the last reference goes the sample returns to its pool, so a
// running stream allocates nothing once the pool holds enough buffers.
#pragma once

#include "platform/dshow/filters.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace dshow {

class SamplePool;

class Sample final : public IMediaSample {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT GetPointer(BYTE** ppBuffer) override;
    LONG GetSize() override { return static_cast<LONG>(capacity_); }
    HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT IsSyncPoint() override { return S_OK; }
    HRESULT IsDiscontinuity() override { return S_FALSE; }
    LONG GetActualDataLength() override { return static_cast<LONG>(length_); }
    HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;

    // The producer's side, before delivery.
    BYTE* data() { return data_.get(); }
    std::size_t capacity() const { return capacity_; }
    void setLength(std::size_t n) { length_ = n < capacity_ ? n : capacity_; }
    void setTimes(REFERENCE_TIME start, REFERENCE_TIME end) {
        start_ = start;
        end_ = end;
        hasTime_ = true;
    }

private:
    friend class SamplePool;
    struct Core;
    explicit Sample(std::size_t capacity);
    ~Sample() = default;

    std::atomic<ULONG> refs_{0};
    std::unique_ptr<BYTE[]> data_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME end_ = 0;
    bool hasTime_ = false;
    std::shared_ptr<Core> pool_; // set while out of the pool
};

// A pool of equal-sized samples. Any thread. The pool may die before its samples:
// they are freed when they come back.
class SamplePool {
public:
    SamplePool(std::size_t bufferSize, int maxSamples);
    ~SamplePool();

    // A free sample with one reference, length 0 and no times; null when maxSamples
    // are out (the producer then drops the frame).
    Sample* acquire();
    std::size_t bufferSize() const;

private:
    std::shared_ptr<Sample::Core> core_;
};

} // namespace dshow
