// Scripted capture devices for tests: any formats, any names, failures on
// command (property bag, Run refused, unplug and return, error abort, samples of a
// given length). Listed after real and simulated devices, in the order added.
// Tests only; the program never creates them.
#pragma once

#include "platform/dshow/devices/device.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace devices {

struct ScriptedDeviceSpec {
    QString friendlyName = QStringLiteral("Scripted Camera");
    QString devicePath = QStringLiteral("\\\\?\\scripted#cam");
    GUID category = CLSID_VideoInputDeviceCategory;
    std::vector<FrameFormat> formats; // empty: one RGB24 640 x 480 at 30/s
    bool hasFriendlyName = true;      // false: Read("FriendlyName") fails
    bool hasDevicePath = true;
    bool propertiesReachable = true;           // false: BindToStorage fails
    bool streamConfig = true;                  // false: no IAMStreamConfig on the pin
    HRESULT startResult = S_OK;                // Start (the graph's Run) returns this
    std::optional<std::uint32_t> sampleLength; // every sample this long (else the format's)
};

// The picture of a scripted device: the top-left pixels are pure red, green and blue,
// then white and black, over colour bars; written in the format's own layout.
class ScriptedDevice final : public CaptureDevice {
public:
    explicit ScriptedDevice(ScriptedDeviceSpec spec);
    ~ScriptedDevice() override;

    QString FriendlyName() const override { return spec_.friendlyName; }
    QString DevicePath() const override { return spec_.devicePath; }
    GUID Category() const override { return spec_.category; }
    bool PropertiesReachable() const override { return spec_.propertiesReachable; }
    bool HasProperty(const QString& name) const override;
    bool HasStreamConfig() const override { return spec_.streamConfig; }
    bool IsPresent() const override { return present_.load(); }
    std::vector<FrameFormat> Formats() const override { return spec_.formats; }

    HRESULT Open(const FrameFormat& format) override;
    HRESULT Start() override;
    void Stop() override;
    void Close() override;
    FrameStatus NextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                          std::size_t capacity, std::size_t* length, REFERENCE_TIME* timestamp,
                          HRESULT* error) override;
    void SetEvents(DeviceEvents* events) override;

    // Commands, any thread.
    void Unplug();                   // DeviceLost; NextFrame returns Lost; Start fails
    void Replug();                   // DeviceReturned
    void AbortStream(HRESULT error); // the running stream ends with Error
    void SetStartResult(HRESULT hr);

    // Observations, any thread.
    int FramesDelivered() const { return frames_.load(); }
    int StartCount() const { return starts_.load(); }
    bool IsStreaming() const;
    FrameFormat OpenedFormat() const;

private:
    ScriptedDeviceSpec spec_;
    std::atomic<bool> present_{true};
    std::atomic<int> frames_{0};
    std::atomic<int> starts_{0};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::mutex eventsMutex_; // held while calling events_, so SetEvents(nullptr) waits
    DeviceEvents* events_ = nullptr;
    FrameFormat format_;
    bool open_ = false;
    bool streaming_ = false;
    HRESULT abort_ = S_OK;
    std::int64_t frameIndex_ = 0;
    std::chrono::steady_clock::time_point startTime_;
    std::vector<std::uint8_t> picture_; // one frame in the opened format
};

// Adds a device to the scripted provider (listed after those added before).
std::shared_ptr<ScriptedDevice> AddScriptedDevice(ScriptedDeviceSpec spec);
// Removes every scripted device (tests call it in their tear-down).
void RemoveScriptedDevices();

} // namespace devices
