// Pacing and presence of the synthetic devices. nextFrame sleeps on a condition
// until the next frame is due, so Stop, Unplug and abortStream wake it at once.
#include "platform/dshow/devices/sim/synthetic.h"

namespace devices {

SyntheticDevice::SyntheticDevice(QString friendlyName, QString devicePath,
                                 std::vector<FrameFormat> formats)
    : friendlyName_(std::move(friendlyName)), devicePath_(std::move(devicePath)),
      formats_(std::move(formats)) {}

HRESULT SyntheticDevice::open(const FrameFormat& format) {
    if (!present_.load())
        return HRESULT_DEVICE_NOT_CONNECTED;
    {
        // One stream at a time, as with a real camera: a second graph gets "busy".
        std::lock_guard lock(mutex_);
        if (open_)
            return HRESULT_DEVICE_BUSY;
    }
    HRESULT hr = prepare(format);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(mutex_);
    format_ = format;
    open_ = true;
    return S_OK;
}

HRESULT SyntheticDevice::start() {
    const HRESULT refused = startResult();
    if (FAILED(refused))
        return refused;
    if (!present_.load())
        return HRESULT_DEVICE_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    if (!open_)
        return E_UNEXPECTED;
    streaming_ = true;
    abort_ = S_OK;
    frameIndex_ = 0;
    startTime_ = std::chrono::steady_clock::now();
    ++starts_;
    return S_OK;
}

void SyntheticDevice::stop() {
    {
        std::lock_guard lock(mutex_);
        streaming_ = false;
    }
    wake_.notify_all();
}

void SyntheticDevice::close() {
    stop();
    std::lock_guard lock(mutex_);
    open_ = false;
}

bool SyntheticDevice::isStreaming() const {
    std::lock_guard lock(mutex_);
    return streaming_;
}

FrameFormat SyntheticDevice::openedFormat() const {
    std::lock_guard lock(mutex_);
    return format_;
}

FrameStatus SyntheticDevice::nextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                                       std::size_t capacity, std::size_t* length,
                                       REFERENCE_TIME* timestamp, HRESULT* error) {
    std::unique_lock lock(mutex_);
    const auto interval =
        std::chrono::nanoseconds(std::max<std::int64_t>(format_.frameInterval, 1) * 100);
    const auto due = startTime_ + interval * frameIndex_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (!streaming_)
            return FrameStatus::Stopped;
        if (FAILED(abort_)) {
            *error = abort_;
            streaming_ = false;
            return FrameStatus::Error;
        }
        if (!present_.load())
            return FrameStatus::Lost;
        const auto now = std::chrono::steady_clock::now();
        if (now >= due && !stalled_)
            break;
        if (now >= deadline)
            return FrameStatus::Timeout;
        wake_.wait_until(lock, stalled_ ? deadline : std::min(due, deadline));
    }
    const std::uint32_t n = frameIndex_++;
    // The frame is taken now, as a camera stamps the start of its exposure: the time
    // it then takes to draw is not the frame's. Consecutive frames are therefore at
    // least an interval apart but for a catch-up of at most two after a stall.
    const auto taken = std::chrono::steady_clock::now();
    // A slow consumer or a stall must not make the device race to catch up.
    if (taken - due > interval * 2)
        startTime_ = taken - interval * frameIndex_;
    const double t = std::chrono::duration<double>(taken - startTime_).count();
    lock.unlock();
    *length = draw(n, t, buffer, capacity);
    *timestamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(taken.time_since_epoch()).count() /
        100;
    ++frames_;
    return FrameStatus::Ok;
}

void SyntheticDevice::unplug() {
    if (!present_.exchange(false)) // already gone
        return;
    wake_.notify_all();
    events_.notifyLost();
}

void SyntheticDevice::replug() {
    if (present_.exchange(true))
        return;
    onReplug();
    events_.notifyReturned();
}

void SyntheticDevice::stall() {
    std::lock_guard lock(mutex_);
    stalled_ = true;
}

void SyntheticDevice::resume() {
    {
        std::lock_guard lock(mutex_);
        stalled_ = false;
    }
    wake_.notify_all();
}

void SyntheticDevice::abortStream(HRESULT error) {
    {
        std::lock_guard lock(mutex_);
        abort_ = FAILED(error) ? error : E_FAIL;
    }
    wake_.notify_all();
}

} // namespace devices
