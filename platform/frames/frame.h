// A frame on the running path: its buffer, what it holds and when the device
// took it, counted and returned to its pool with the last reference, so a
// running stream allocates nothing once the pool holds enough buffers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace frames {

using Ticks = std::int64_t; // 100-nanosecond units

// How a frame's bytes are laid out. Compressed frames have no stride (0).
struct FrameShape {
    int width = 0;
    int height = 0; // always positive; bottomUp says which row comes first
    std::size_t stride = 0;
    int bytesPerPixel = 0;
    bool bottomUp = false;
};

// Bytes of one bottom-up DIB row: width * bitCount bits, padded to four bytes.
inline std::size_t dibRowBytes(int width, int bitCount) {
    return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
}

class FrameRef;

// The producer fills a frame it took from its pool (the only writes it gets) and
// hands it on; everyone after it only reads.
class Frame {
public:
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t capacity() const { return capacity_; }
    std::size_t length() const { return length_; }
    void setLength(std::size_t n) { length_ = n < capacity_ ? n : capacity_; }

    // Stream time: from the run's start to the device's capture of the frame, and
    // the end of its frame interval. hasTime is false for a frame never stamped.
    bool hasTime() const { return hasTime_; }
    Ticks start() const { return start_; }
    Ticks end() const { return end_; }
    void setTimes(Ticks start, Ticks end) {
        start_ = start;
        end_ = end;
        hasTime_ = true;
    }
    // The device's own capture time (steady clock) when it passed the sanity check,
    // else 0: the stream time then comes from the clock when the frame arrived.
    Ticks deviceTime() const { return deviceTime_; }
    void setDeviceTime(Ticks t) { deviceTime_ = t; }

    const FrameShape& shape() const { return shape_; }
    void setShape(const FrameShape& shape) { shape_ = shape; }
    int width() const { return shape_.width; }
    int height() const { return shape_.height; }
    std::size_t stride() const { return shape_.stride; }
    bool bottomUp() const { return shape_.bottomUp; }
    int bytesPerPixel() const { return shape_.bytesPerPixel; }

    // A frame of its own, in no pool (for bytes that came from outside the path).
    static FrameRef make(std::size_t capacity);

private:
    friend class FramePool;
    friend class FrameRef;
    struct Core;
    explicit Frame(std::size_t capacity);
    ~Frame() = default;
    void addRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const;

    mutable std::atomic<int> refs_{0};
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    Ticks start_ = 0;
    Ticks end_ = 0;
    Ticks deviceTime_ = 0;
    bool hasTime_ = false;
    FrameShape shape_;
    std::shared_ptr<Core> pool_; // set while out of the pool
};

// A counted handle on a frame: copies share it, the last one returns it.
class FrameRef {
public:
    FrameRef() = default;
    FrameRef(std::nullptr_t) {}
    // Shares a frame someone already holds (a stage shown `const Frame&`).
    explicit FrameRef(const Frame& frame) : frame_(const_cast<Frame*>(&frame)) { frame_->addRef(); }
    FrameRef(const FrameRef& o) : frame_(o.frame_) {
        if (frame_)
            frame_->addRef();
    }
    FrameRef(FrameRef&& o) noexcept : frame_(o.frame_) { o.frame_ = nullptr; }
    FrameRef& operator=(FrameRef o) noexcept {
        std::swap(frame_, o.frame_);
        return *this;
    }
    ~FrameRef() { reset(); }

    void reset() {
        if (Frame* f = frame_) {
            frame_ = nullptr;
            f->release();
        }
    }
    Frame* get() const { return frame_; }
    Frame* operator->() const { return frame_; }
    Frame& operator*() const { return *frame_; }
    explicit operator bool() const { return frame_ != nullptr; }

private:
    friend class FramePool;
    friend class Frame;
    struct Adopt {};
    FrameRef(Frame* f, Adopt) : frame_(f) {}
    Frame* frame_ = nullptr;
};

// A pool of equal-sized frames. Any thread. The pool may die before its frames:
// they are freed when they come back.
class FramePool {
public:
    FramePool(std::size_t bufferSize, int maxFrames);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A free frame, length 0, no times, no shape; null when maxFrames are out (the
    // producer then drops the frame) or memory ran out.
    FrameRef acquire();
    std::size_t bufferSize() const;
    // Frames handed out and not yet back.
    int outstanding() const;

private:
    std::shared_ptr<Frame::Core> core_;
};

} // namespace frames
