// The common body of the simulated and scripted devices: presence, pacing at
// the format's frame rate, stop and abort, lost/returned notices. A subclass
// only draws frames.
#pragma once

#include "platform/dshow/devices/device.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace devices {

class SyntheticDevice : public CaptureDevice {
public:
    SyntheticDevice(QString friendlyName, QString devicePath, std::vector<FrameFormat> formats);

    QString friendlyName() const override { return friendlyName_; }
    QString devicePath() const override { return devicePath_; }
    bool isPresent() const override { return present_.load(); }
    std::vector<FrameFormat> formats() const override { return formats_; }

    HRESULT open(const FrameFormat& format) override;
    HRESULT start() override;
    void stop() override;
    void close() override;
    FrameStatus nextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                          std::size_t capacity, std::size_t* length, REFERENCE_TIME* timestamp,
                          HRESULT* error) override;
    void addEvents(DeviceEvents* events) override { events_.add(events); }
    void removeEvents(DeviceEvents* events) override { events_.remove(events); }

    // Commands, any thread.
    void unplug();                   // deviceLost; nextFrame returns Lost; Start fails
    void replug();                   // deviceReturned
    void abortStream(HRESULT error); // the running stream ends with Error
    void stall();                    // no frames (nextFrame times out) until Resume
    void resume();

    // Observations, any thread.
    int framesDelivered() const { return frames_.load(); }
    int startCount() const { return starts_.load(); }
    bool isStreaming() const;
    FrameFormat openedFormat() const;

protected:
    // Prepares drawing for the opened format (GUI thread, in Open).
    virtual HRESULT prepare(const FrameFormat& format) = 0;
    // Draws frame number n at time t (seconds since Start) into buffer; the bytes
    // written. Streaming thread.
    virtual std::size_t draw(std::uint32_t n, double t, std::uint8_t* buffer,
                             std::size_t capacity) = 0;
    // Start's result before anything else (scripted refusals).
    virtual HRESULT startResult() const { return S_OK; }
    // The camera is plugged in again, before deviceReturned is told (a camera forgets
    // its settings when unplugged).
    virtual void onReplug() {}

private:
    QString friendlyName_;
    QString devicePath_;
    std::vector<FrameFormat> formats_;
    std::atomic<bool> present_{true};
    std::atomic<int> frames_{0};
    std::atomic<int> starts_{0};
    // Guards format_, open_, streaming_, abort_, stalled_, frameIndex_ and
    // startTime_ below; wake_ waits on it for a frame's time or a fault.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    DeviceEventList events_;
    FrameFormat format_;
    bool open_ = false;
    bool streaming_ = false;
    HRESULT abort_ = S_OK;
    bool stalled_ = false;
    std::uint32_t frameIndex_ = 0;
    std::chrono::steady_clock::time_point startTime_;
};

} // namespace devices
