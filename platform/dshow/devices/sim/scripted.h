// Scripted capture devices for tests: any formats, any names, failures on
// command (property bag, Run refused, unplug and return, error abort, samples of a
// given length). Listed after real and simulated devices, in the order added.
// Tests only; the program never creates them.
#pragma once

#include "platform/dshow/devices/sim/synthetic.h"

#include <optional>

namespace devices {

struct ScriptedDeviceSetup {
    QString friendlyName = QStringLiteral("Scripted Camera");
    QString devicePath = QStringLiteral("\\\\?\\scripted#cam");
    GUID category = CLSID_VideoInputDeviceCategory;
    std::vector<FrameFormat> formats;          // empty: one RGB24 640 x 480 at 30/s
    bool hasFriendlyName = true;               // false: Read("FriendlyName") fails
    bool hasDevicePath = true;                 // false: Read("DevicePath") fails
    bool propertiesReachable = true;           // false: BindToStorage fails
    bool streamConfig = true;                  // false: no IAMStreamConfig on the pin
    HRESULT startResult = S_OK;                // start (the graph's Run) returns this
    std::optional<std::uint32_t> sampleLength; // every sample this long (else the format's)
};

// The picture of a scripted device is testPattern (pure red, green, blue, white and
// black as its first pixels) written in the format's own layout. Commands and
// observations of SyntheticDevice apply (Unplug, Replug, abortStream, framesDelivered).
class ScriptedDevice final : public SyntheticDevice {
public:
    explicit ScriptedDevice(ScriptedDeviceSetup setup);

    GUID category() const override { return setup_.category; }
    bool propertiesReachable() const override { return setup_.propertiesReachable; }
    bool hasProperty(const QString& name) const override;
    bool hasStreamConfig() const override { return setup_.streamConfig; }

    // Changes what the next Start returns. Any thread.
    void setStartResult(HRESULT hr) { startResult_.store(hr); }

protected:
    HRESULT prepare(const FrameFormat& format) override;
    std::size_t draw(std::uint32_t n, double t, std::uint8_t* buffer,
                     std::size_t capacity) override;
    HRESULT startResult() const override { return startResult_.load(); }

private:
    ScriptedDeviceSetup setup_;
    std::atomic<HRESULT> startResult_;
    std::vector<std::uint8_t> frame_; // the picture in the opened format
};

// Adds a device to the scripted provider (listed after those added before).
std::shared_ptr<ScriptedDevice> addScriptedDevice(ScriptedDeviceSetup setup);
// Removes every scripted device (tests call it in their tear-down).
void removeScriptedDevices();

} // namespace devices
