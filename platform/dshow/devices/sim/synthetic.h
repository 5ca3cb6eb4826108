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

    QString FriendlyName() const override { return friendlyName_; }
    QString DevicePath() const override { return devicePath_; }
    bool IsPresent() const override { return present_.load(); }
    std::vector<FrameFormat> Formats() const override { return formats_; }

    HRESULT Open(const FrameFormat& format) override;
    HRESULT Start() override;
    void Stop() override;
    void Close() override;
    FrameStatus NextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                          std::size_t capacity, std::size_t* length, REFERENCE_TIME* timestamp,
                          HRESULT* error) override;
    void AddEvents(DeviceEvents* events) override { events_.Add(events); }
    void RemoveEvents(DeviceEvents* events) override { events_.Remove(events); }

    // Commands, any thread.
    void Unplug();                   // DeviceLost; NextFrame returns Lost; Start fails
    void Replug();                   // DeviceReturned
    void AbortStream(HRESULT error); // the running stream ends with Error
    void Stall();                    // no frames (NextFrame times out) until Resume
    void Resume();

    // Observations, any thread.
    int FramesDelivered() const { return frames_.load(); }
    int StartCount() const { return starts_.load(); }
    bool IsStreaming() const;
    FrameFormat OpenedFormat() const;

protected:
    // Prepares drawing for the opened format (GUI thread, in Open).
    virtual HRESULT Prepare(const FrameFormat& format) = 0;
    // Draws frame number n at time t (seconds since Start) into buffer; the bytes
    // written. Streaming thread.
    virtual std::size_t Draw(std::uint32_t n, double t, std::uint8_t* buffer,
                             std::size_t capacity) = 0;
    // Start's result before anything else (scripted refusals).
    virtual HRESULT StartResult() const { return S_OK; }

private:
    QString friendlyName_;
    QString devicePath_;
    std::vector<FrameFormat> formats_;
    std::atomic<bool> present_{true};
    std::atomic<int> frames_{0};
    std::atomic<int> starts_{0};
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
