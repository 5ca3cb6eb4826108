// The streaming thread of a running capture: takes a pooled frame, has the device
// write into it (nextFrame), stamps it with the device's capture time and runs
// it down the chain, until stopped, lost for good or failed.
#pragma once

#include "platform/dshow/devices/device.h"
#include "platform/frames/chain.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace frames {

class Streamer {
public:
    // Told on the streaming thread: the device went away (the thread then rests
    // until it is back or stopped), or the stream failed with the device's error
    // code (the thread then ends).
    struct Events {
        std::function<void()> lost;
        std::function<void(std::int32_t code)> failed;
    };

    Streamer(std::shared_ptr<devices::CaptureDevice> device, Events events);
    ~Streamer();
    Streamer(const Streamer&) = delete;
    Streamer& operator=(const Streamer&) = delete;

    // GUI thread, the device started: the thread runs frames of `format`, laid out
    // as `shape`, through `chain`.
    void start(const devices::FrameFormat& format, const FrameShape& shape, FrameChain chain);
    // GUI thread: stops the device, joins the thread and drops the chain and pool.
    // Idempotent.
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    void run(devices::FrameFormat format, FrameShape shape, Ticks runStart);
    bool stopRequested();
    void restAfterLoss();

    std::shared_ptr<devices::CaptureDevice> device_;
    Events events_;
    std::thread thread_;
    std::mutex stopMutex_; // guards stopping_; stopWake_ waits on it
    std::condition_variable stopWake_;
    bool stopping_ = false;
    // Set by start, used by the thread alone, dropped by stop once it has joined.
    std::unique_ptr<FramePool> pool_;
    FrameChain chain_;
};

} // namespace frames
