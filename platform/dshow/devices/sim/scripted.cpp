// Scripted devices and their provider (rank kRankScripted, registered on first use).
#include "platform/dshow/devices/sim/scripted.h"

#include "platform/dshow/devices/sim/picture.h"

#include <algorithm>
#include <cstring>

namespace devices {

namespace {

std::vector<FrameFormat> withDefault(std::vector<FrameFormat> formats) {
    if (formats.empty())
        formats.push_back(makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 30));
    return formats;
}

class ScriptedProvider final : public DeviceProvider {
public:
    std::vector<std::shared_ptr<CaptureDevice>> devices() override {
        std::lock_guard lock(mutex_);
        // Returns a copy, so callers walk the list without the lock and their pointers keep the
        // devices alive even if clear runs meanwhile.
        return {devices_.begin(), devices_.end()};
    }
    void add(std::shared_ptr<ScriptedDevice> d) {
        std::lock_guard lock(mutex_);
        devices_.push_back(std::move(d));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        devices_.clear();
    }

private:
    std::mutex mutex_; // guards devices_
    std::vector<std::shared_ptr<ScriptedDevice>> devices_;
};

// The static's initialiser runs once, even with concurrent first callers, so the provider is
// registered a single time.
std::shared_ptr<ScriptedProvider> provider() {
    static std::shared_ptr<ScriptedProvider> provider = [] {
        auto p = std::make_shared<ScriptedProvider>();
        registerDeviceProvider(kRankScripted, p);
        return p;
    }();
    return provider;
}

} // namespace

// The base is built first and reads setup before the move empties it. startResult_ therefore reads
// setup_, which must stay declared ahead of it.
ScriptedDevice::ScriptedDevice(ScriptedDeviceSetup setup)
    : SyntheticDevice(setup.friendlyName, setup.devicePath, withDefault(setup.formats)),
      setup_(std::move(setup)), startResult_(setup_.startResult) {}

bool ScriptedDevice::hasProperty(const QString& name) const {
    if (name == QLatin1String("FriendlyName"))
        return setup_.hasFriendlyName;
    if (name == QLatin1String("DevicePath"))
        return setup_.hasDevicePath;
    return false;
}

HRESULT ScriptedDevice::prepare(const FrameFormat& format) {
    // Only an upper bound for the writer: without a sampleSize, 640 x 480 gets 1232896 bytes.
    std::size_t size = format.sampleSize ? format.sampleSize
                                         : std::size_t(format.width) * format.height * 4 + 4096;
    frame_.assign(size, 0);
    const RgbPicture picture = testPattern(format.width, format.height, 0.0);
    // Trims the buffer to the bytes written; if the writer returns 0, frame_ ends up empty.
    frame_.resize(writePicture(picture, format, frame_.data(), frame_.size()));
    return S_OK;
}

std::size_t ScriptedDevice::draw(std::uint32_t n, double, std::uint8_t* buffer,
                                 std::size_t capacity) {
    std::size_t length = setup_.sampleLength ? *setup_.sampleLength : frame_.size();
    length = std::min(length, capacity);
    // A scripted length beyond the picture is filled up with zeros: 1000000 bytes asked of a
    // 921600-byte picture leaves 78400 of them. A shorter one cuts the picture off.
    const std::size_t picture = std::min(length, frame_.size());
    std::memcpy(buffer, frame_.data(), picture);
    std::memset(buffer + picture, 0, length - picture);
    // The last byte of a non-empty sample counts frames, so consecutive samples differ.
    if (length > 0 && frame_.size() > length)
        buffer[length - 1] = static_cast<std::uint8_t>(n);
    return length;
}

// The provider and the caller share ownership, so a test can go on commanding the device after it
// is removed from the list.
std::shared_ptr<ScriptedDevice> addScriptedDevice(ScriptedDeviceSetup setup) {
    auto device = std::make_shared<ScriptedDevice>(std::move(setup));
    provider()->add(device);
    return device;
}

void removeScriptedDevices() {
    provider()->clear();
}

} // namespace devices
