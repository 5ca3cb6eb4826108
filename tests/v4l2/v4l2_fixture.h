// A fake sysfs tree and a scripted kernel with one USB camera, and a provider
// reading them: the common ground of the streaming and hot-plug tests.
#pragma once

#include "platform/dshow/devices/v4l2/v4l2_provider.h"
#include "tests/support/test_support.h"
#include "tests/v4l2/fake_sysfs.h"
#include "tests/v4l2/fake_v4l2.h"

#include <gtest/gtest.h>

#include <atomic>

namespace v4l2test {

// Counts the lost/returned notices a device sends.
class NoticeCounter final : public devices::DeviceEvents {
public:
    void deviceLost() override { ++lost; }
    void deviceReturned() override { ++returned; }
    std::atomic<int> lost{0};
    std::atomic<int> returned{0};
};

// The camera's picture: 4 x 2 pixels, top row pure red, green, blue, white;
// bottom row black; in BGR24 memory order (B, G, R) with lines of 16 bytes, as
// the fixture's camera delivers it.
std::vector<std::uint8_t> bgr24Picture(std::uint8_t marker = 0);

// A UVC camera's controls of every kind the back end meets: a class entry, an
// integer, a stepped integer, a boolean, a menu with gaps, two controls that are
// inactive while an automatic one is on, write-only, a button, read-only, disabled.
std::vector<FakeControl> uvcControls();

class CameraFixture : public ::testing::Test {
protected:
    explicit CameraFixture(std::chrono::milliseconds stall = std::chrono::seconds(30));
    ~CameraFixture() override;

    static FakeCamera microscopeCamera();
    std::shared_ptr<devices::v4l2::V4l2Provider> makeProvider();
    // The one camera the provider lists.
    std::shared_ptr<devices::CaptureDevice> theCamera();
    devices::FrameFormat formatOf(const GUID& subtype) const;
    // The camera leaves: its sysfs entry goes, its node answers ENODEV and vanishes.
    void unplug(const QString& nodeName);
    // A camera arrives at `place` under nodeName.
    void replug(const QString& nodeName, const UsbPlace& place, FakeCamera cam);

    std::chrono::milliseconds stall_;
    FakeSysfs sysfs;
    std::shared_ptr<FakeV4l2> io = std::make_shared<FakeV4l2>();
    std::string node;
    std::shared_ptr<devices::v4l2::V4l2Provider> provider;
    std::shared_ptr<devices::CaptureDevice> camera;
};

} // namespace v4l2test
