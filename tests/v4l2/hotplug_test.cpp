// Unplug and return: a camera that vanishes while streaming or idle is reported
// lost once and lets go of its node; the same camera back at the same USB port
// (under any node name) is reported returned once and streams again after the
// next open/start. A different camera at that port is not a return.
#include "tests/v4l2/v4l2_fixture.h"

#include <thread>

using namespace devices;
using namespace devices::v4l2;
using namespace v4l2test;
using namespace std::chrono_literals;

namespace {

class V4l2Hotplug : public CameraFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(camera);
        ASSERT_TRUE(provider->watching());
        camera->addEvents(&notices);
    }
    void TearDown() override { camera->removeEvents(&notices); }

    FrameStatus next(std::chrono::milliseconds timeout = 10s) {
        std::vector<std::uint8_t> buffer(4096);
        std::size_t length = 0;
        REFERENCE_TIME t = 0;
        HRESULT error = S_OK;
        return camera->nextFrame(timeout, buffer.data(), buffer.size(), &length, &t, &error);
    }
    NoticeCounter notices;
};

} // namespace

TEST_F(V4l2Hotplug, UnplugWhileStreamingThenReturnUnderAnotherNode) {
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    ASSERT_TRUE(io->pushFrame(node, std::vector<std::uint8_t>(24, 1)));
    ASSERT_EQ(next(), FrameStatus::Ok);

    // The streaming thread waits far longer than the test is prepared to: the loss
    // must end its wait, whichever of the watch or the node notices it first.
    std::atomic<FrameStatus> during{FrameStatus::Ok};
    std::atomic<bool> returned{false};
    std::thread streaming([&] {
        during = next(2min);
        returned = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return io->pollWaiters() == 1; }));
    unplug("video0");
    EXPECT_TRUE(testsupport::waitUntil([&] { return returned.load(); }, 20s));
    camera->stop(); // frees the thread should the loss not have
    streaming.join();
    EXPECT_EQ(during.load(), FrameStatus::Lost);
    EXPECT_FALSE(camera->isPresent());
    EXPECT_EQ(camera->start(), HRESULT_DEVICE_NOT_CONNECTED);

    // The capture source stops on loss (done above); the dead node is let go at once.
    EXPECT_EQ(io->mappedBuffers(), 0);
    EXPECT_EQ(io->openNodeDescriptors(), 0);
    EXPECT_TRUE(provider->devices().empty());

    // Back at the same port; the kernel gives it another node number.
    replug("video3", UsbPlace{}, microscopeCamera());
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.returned.load() == 1; }));
    EXPECT_EQ(notices.lost.load(), 1) << "the node removal seen by the watch is the same loss";
    EXPECT_TRUE(camera->isPresent());

    const std::string newNode = sysfs.devNode("video3").toStdString();
    ASSERT_EQ(camera->start(), S_OK) << "Start reopens the camera at its new node";
    EXPECT_EQ(io->streamOnCount(newNode), 1);
    ASSERT_TRUE(io->pushFrame(newNode, std::vector<std::uint8_t>(24, 2)));
    EXPECT_EQ(next(), FrameStatus::Ok);

    const auto listed = provider->devices();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].get(), camera.get()) << "the same device object, found by its path";
    EXPECT_EQ(notices.lost.load(), 1);
    EXPECT_EQ(notices.returned.load(), 1);
}

TEST_F(V4l2Hotplug, UnplugWhileIdleIsSeenByTheWatch) {
    unplug("video0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.lost.load() == 1; }));
    EXPECT_FALSE(camera->isPresent());
    EXPECT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), HRESULT_DEVICE_NOT_CONNECTED);

    replug("video0", UsbPlace{}, microscopeCamera());
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.returned.load() == 1; }));
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    ASSERT_TRUE(io->pushFrame(node, std::vector<std::uint8_t>(24, 2)));
    EXPECT_EQ(next(), FrameStatus::Ok);
    EXPECT_EQ(notices.lost.load(), 1);
}

// Events are handled in order, so once the right camera's return is seen the
// earlier arrivals have been judged too.
TEST_F(V4l2Hotplug, OnlyTheSameCameraAtTheSamePortReturns) {
    unplug("video0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.lost.load() == 1; }));

    UsbPlace otherModel;
    otherModel.product = "c212";
    replug("video1", otherModel, microscopeCamera()); // another camera at the same port
    unplug("video1");
    UsbPlace otherPort;
    otherPort.port = "3";
    replug("video2", otherPort, microscopeCamera());  // the same model at another port
    replug("video4", UsbPlace{}, microscopeCamera()); // the camera itself

    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.returned.load() == 1; }));
    EXPECT_EQ(std::dynamic_pointer_cast<V4l2Camera>(camera)->node().nodeName, "video4");
    EXPECT_EQ(notices.lost.load(), 1);
    const auto listed = provider->devices();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].get(), camera.get());
    EXPECT_TRUE(listed[1]->devicePath().contains("#1-3#"));
}

// udev creates the node first and sets its group a moment later: the return is
// reported once the node can be opened, not before.
TEST_F(V4l2Hotplug, ReturnWaitsUntilTheNodeCanBeOpened) {
    unplug("video0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.lost.load() == 1; }));
    FakeCamera locked = microscopeCamera();
    locked.openError = -EACCES;
    replug("video0", UsbPlace{}, locked);
    io->setOpenError(node, -EACCES); // a second event while still locked
    io->setOpenError(node, 0);       // the group is set
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.returned.load() == 1; }));
    EXPECT_TRUE(camera->isPresent());
    EXPECT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
}

// Without a stop in between (the capture source keeps asking until the graph is
// stopped): Lost while away, then no more Lost once the camera is back, so the
// source does not report a second loss; the restart streams from the new node.
TEST_F(V4l2Hotplug, AStreamLeftRunningSaysLostOnlyWhileTheCameraIsAway) {
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    unplug("video0");
    EXPECT_EQ(next(20ms), FrameStatus::Lost);
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.lost.load() == 1; }));
    EXPECT_EQ(next(20ms), FrameStatus::Lost);
    replug("video5", UsbPlace{}, microscopeCamera());
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.returned.load() == 1; }));
    EXPECT_EQ(next(20ms), FrameStatus::Timeout);
    camera->stop();
    EXPECT_EQ(next(20ms), FrameStatus::Stopped);
    ASSERT_EQ(camera->start(), S_OK);
    ASSERT_TRUE(
        io->pushFrame(sysfs.devNode("video5").toStdString(), std::vector<std::uint8_t>(24, 4)));
    EXPECT_EQ(next(), FrameStatus::Ok);
    EXPECT_EQ(notices.lost.load(), 1);
}
