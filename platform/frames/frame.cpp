// Frame counting with return to the pool.
#include "platform/frames/frame.h"

#include <mutex>
#include <new>
#include <vector>

namespace frames {

// Recycles frame buffers through a state block that the pool and each frame it has handed out
// share, so the block outlives whichever goes first. Acquiring moves a frame from the free list to
// its user, and the last release moves it back. Both change the list and the outstanding count
// under one mutex.
struct Frame::Core {
    mutable std::mutex mutex; // guards free, outstanding and closed
    std::vector<Frame*> free;
    std::size_t bufferSize = 0;
    int maxFrames = 0;
    int outstanding = 0;
    bool closed = false;

    ~Core() {
        for (Frame* f : free)
            delete f;
    }
};

Frame::Frame(std::size_t capacity)
    : data_(new std::uint8_t[capacity ? capacity : 1]), capacity_(capacity) {}

FrameRef Frame::make(std::size_t capacity) {
    Frame* f = nullptr;
    try {
        f = new Frame(capacity);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    f->refs_ = 1;
    return FrameRef(f, FrameRef::Adopt{});
}

void Frame::release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Frame* self = const_cast<Frame*>(this);
    // Taking the pointer out of the frame means an idle frame holds no share of the block that
    // lists it; such a cycle would never be freed. The local copy also keeps the mutex alive until
    // the lock below, declared later and so destroyed first, is released.
    std::shared_ptr<Core> core = std::move(self->pool_);
    if (!core) {
        delete self;
        return;
    }
    std::lock_guard lock(core->mutex);
    --core->outstanding;
    if (core->closed || capacity_ != core->bufferSize) {
        delete self;
        return;
    }
    self->length_ = 0;
    self->hasTime_ = false;
    self->deviceTime_ = 0;
    self->shape_ = FrameShape{};
    core->free.push_back(self);
}

FramePool::FramePool(std::size_t bufferSize, int maxFrames)
    : core_(std::make_shared<Frame::Core>()) {
    core_->bufferSize = bufferSize;
    core_->maxFrames = maxFrames;
}

FramePool::~FramePool() {
    std::lock_guard lock(core_->mutex);
    core_->closed = true;
}

std::size_t FramePool::bufferSize() const {
    return core_->bufferSize;
}

int FramePool::outstanding() const {
    std::lock_guard lock(core_->mutex);
    return core_->outstanding;
}

FrameRef FramePool::acquire() {
    Frame* f = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->free.empty()) {
            f = core_->free.back();
            core_->free.pop_back();
        } else if (core_->outstanding < core_->maxFrames) {
            try {
                f = new Frame(core_->bufferSize);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        } else {
            return nullptr;
        }
        ++core_->outstanding;
    }
    f->pool_ = core_;
    f->refs_.store(1, std::memory_order_relaxed);
    return FrameRef(f, FrameRef::Adopt{});
}

} // namespace frames
