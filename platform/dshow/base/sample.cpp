// Sample reference counting with return to the pool.
#include "platform/dshow/base/sample.h"

#include <new>

namespace dshow {

struct Sample::Core {
    std::mutex mutex; // guards free, outstanding and closed
    std::vector<Sample*> free;
    std::size_t bufferSize;
    int maxSamples;
    int outstanding = 0;
    bool closed = false;

    ~Core() {
        for (Sample* s : free)
            delete s;
    }
};

Sample::Sample(std::size_t capacity)
    : data_(new BYTE[capacity ? capacity : 1]), capacity_(capacity) {}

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
    const ULONG n = --refs_;
    if (n != 0)
        return n;
    std::shared_ptr<Core> core = std::move(pool_);
    if (!core) {
        delete this;
        return 0;
    }
    std::lock_guard lock(core->mutex);
    --core->outstanding;
    if (core->closed || capacity_ != core->bufferSize) {
        delete this;
    } else {
        length_ = 0;
        hasTime_ = false;
        core->free.push_back(this);
    }
    return 0;
}

HRESULT Sample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = data_.get();
    return S_OK;
}

HRESULT Sample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!hasTime_)
        return E_FAIL;
    *pTimeStart = start_;
    *pTimeEnd = end_;
    return S_OK;
}

HRESULT Sample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    return S_FALSE;
}

SamplePool::SamplePool(std::size_t bufferSize, int maxSamples)
    : core_(std::make_shared<Sample::Core>()) {
    core_->bufferSize = bufferSize;
    core_->maxSamples = maxSamples;
}

SamplePool::~SamplePool() {
    std::lock_guard lock(core_->mutex);
    core_->closed = true;
}

std::size_t SamplePool::bufferSize() const {
    return core_->bufferSize;
}

Sample* SamplePool::acquire() {
    Sample* s = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->free.empty()) {
            s = core_->free.back();
            core_->free.pop_back();
        } else if (core_->outstanding < core_->maxSamples) {
            try {
                s = new Sample(core_->bufferSize);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        } else {
            return nullptr;
        }
        ++core_->outstanding;
    }
    s->pool_ = core_;
    s->refs_ = 1;
    return s;
}

} // namespace dshow
