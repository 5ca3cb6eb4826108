// The streaming thread. It owns nothing but its loop: the pool and chain are set
// before it starts and dropped after it joins.
#include "platform/frames/streamer.h"

#include "platform/frames/stream_clock.h"

#include <chrono>
#include <vector>

namespace frames {

namespace {

std::size_t bufferSizeFor(const devices::FrameFormat& f) {
    if (f.sampleSize)
        return f.sampleSize;
    return std::size_t(f.width) * f.height * 3 + 65536; // compressed: worst case
}

} // namespace

Streamer::Streamer(std::shared_ptr<devices::CaptureDevice> device, Events events)
    : device_(std::move(device)), events_(std::move(events)) {}

Streamer::~Streamer() {
    stop();
}

void Streamer::start(const devices::FrameFormat& format, const FrameShape& shape,
                     FrameChain chain) {
    stop();
    pool_ = std::make_unique<FramePool>(bufferSizeFor(format), 8);
    chain_ = std::move(chain);
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = false;
    }
    // The run's zero is taken here, before the thread exists: a frame the device
    // captured while the thread was starting keeps its own time.
    thread_ = std::thread(
        [this, format, shape, runStart = steadyNow()] { run(format, shape, runStart); });
}

void Streamer::stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    if (!thread_.joinable())
        return;
    device_->stop();
    thread_.join();
    chain_ = FrameChain();
    pool_.reset();
}

bool Streamer::stopRequested() {
    std::lock_guard lock(stopMutex_);
    return stopping_;
}

void Streamer::restAfterLoss() {
    std::unique_lock lock(stopMutex_);
    stopWake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
}

// The whole running path reads from here: the device writes the frame into a
// pooled buffer (nextFrame), and the chain takes it through the converter where
// one was inserted, the grab tap and into the preview's mailbox.
void Streamer::run(devices::FrameFormat format, FrameShape shape, Ticks runStart) {
    StreamClock clock(runStart);
    const Ticks interval = format.frameInterval > 0 ? format.frameInterval : 333333;
    std::vector<std::uint8_t> scratch; // frames read while every pooled one is in use
    while (!stopRequested()) {
        FrameRef frame = pool_->acquire();
        if (!frame)
            scratch.resize(pool_->bufferSize());
        std::uint8_t* buffer = frame ? frame->data() : scratch.data();
        const std::size_t capacity = frame ? frame->capacity() : scratch.size();
        std::size_t length = 0;
        devices::REFERENCE_TIME captured = 0;
        std::int32_t error = 0; // the device's code, for a failed stream
        const devices::FrameStatus status = device_->nextFrame(
            std::chrono::milliseconds(100), buffer, capacity, &length, &captured, &error);
        if (status == devices::FrameStatus::Ok && frame) {
            Ticks deviceTime = 0;
            const Ticks start = clock.streamTime(captured, steadyNow(), &deviceTime);
            frame->setLength(length);
            frame->setTimes(start, start + interval);
            frame->setDeviceTime(deviceTime);
            frame->setShape(shape);
            chain_.run(std::move(frame));
        }
        frame.reset();
        switch (status) {
        case devices::FrameStatus::Ok:
        case devices::FrameStatus::Timeout:
            break;
        case devices::FrameStatus::Stopped:
            return;
        case devices::FrameStatus::Lost:
            if (events_.lost)
                events_.lost();
            restAfterLoss();
            break;
        case devices::FrameStatus::Error:
            if (events_.failed)
                events_.failed(error);
            return;
        }
    }
}

} // namespace frames
