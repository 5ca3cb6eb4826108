// Grabbing frames from the running preview: the frame's pixels, one grab per
// arming, disarming while stopped, empty and short samples, foreign messages, a
// throwing handler, and the order of OnBitmapGrabbed and OnFrameRendered.
#include "vcap_fixture.h"

#include "vcap/CaptureError.h"
#include "vcap/CaptureMessages.h"

#include "platform/dshow/devices/sim/picture.h"
#include "tests/support/test_support.h"

#include <cstring>
#include <stdexcept>

using namespace vcaptest;
using devices::addScriptedDevice;
using devices::ScriptedDeviceSetup;

namespace {

ScriptedDeviceSetup microscope() {
    ScriptedDeviceSetup s;
    s.friendlyName = "Microscope";
    return s;
}

// Records grabbed frames (copied, as the control frees its own) and the order of
// the two frame events.
struct GrabLog {
    std::vector<std::unique_ptr<TBitmap>> frames;
    QStringList order;
    int rendered = 0;
    void attach(TVideoCapture& vc) {
        vc.OnBitmapGrabbed = [this](TCapturedBitmap* bitmap) {
            auto copy = std::make_unique<TBitmap>();
            copy->Assign(bitmap);
            frames.push_back(std::move(copy));
            order << "grabbed";
        };
        vc.OnFrameRendered = [this](QObject*) {
            ++rendered;
            order << "rendered";
        };
    }
};

class GrabTest : public VCapTest {
protected:
    std::shared_ptr<devices::ScriptedDevice> start(ScriptedDeviceSetup setup = microscope()) {
        auto device = addScriptedDevice(setup);
        log.attach(*vc);
        vc->ApplyConfig(cameraConfig("Microscope").get());
        EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
        return device;
    }
    // Waits until the armed grab has been served by a sample and its message
    // handled: the callback posts WM_SAMPLEGRABBED before that sample's
    // WM_FRAMERENDERED, so two more rendered frames mean both were dispatched.
    void waitGrabServed() {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !vc->grabberCallback()->wantFrame(); }));
        const int seen = log.rendered;
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.rendered >= seen + 2; }));
    }
    GrabLog log;
};

} // namespace

TEST_F(GrabTest, OneFrameWithTheSourcePixels) {
    auto device = start();
    ASSERT_TRUE(vc->GrabFrame());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log.frames.empty(); }));
    const TBitmap& frame = *log.frames[0];
    EXPECT_EQ(frame.Width(), 640);
    EXPECT_EQ(frame.Height(), 480);
    EXPECT_EQ(frame.PixelFormat(), pf24bit);

    // The device's frame: the test pattern as a bottom-up BGR DIB.
    const devices::FrameFormat format = device->openedFormat();
    std::vector<std::uint8_t> dib(format.sampleSize);
    ASSERT_EQ(
        devices::writePicture(devices::testPattern(640, 480, 0.0), format, dib.data(), dib.size()),
        dib.size());
    const std::size_t stride = 640 * 3;
    int differingRows = 0;
    for (int row = 0; row < 480; ++row)
        differingRows +=
            std::memcmp(frame.ScanLine(row), dib.data() + (479 - row) * stride, stride) != 0;
    EXPECT_EQ(differingRows, 0);
    // Upright: the pattern's top row starts red, green, blue.
    const uchar* top = frame.ScanLine(0);
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2]}), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ((std::vector<int>{top[3], top[4], top[5]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{top[6], top[7], top[8]}), (std::vector<int>{255, 0, 0}));
}

TEST_F(GrabTest, TwoArmingsBeforeASampleGiveOneGrab) {
    start();
    ASSERT_TRUE(vc->GrabFrame());
    ASSERT_TRUE(vc->GrabFrame());
    waitGrabServed();
    const int seen = log.rendered;
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.rendered >= seen + 3; }));
    EXPECT_EQ(log.frames.size(), 1u);
}

TEST_F(GrabTest, GrabWhileStoppedReturnsFalseAndDisarms) {
    auto device = start();
    ASSERT_TRUE(vc->StopPreview());
    vc->grabberCallback()->setWantFrame(true); // an arming no sample has served yet
    EXPECT_FALSE(vc->GrabFrame());
    EXPECT_FALSE(vc->grabberCallback()->wantFrame());
    ASSERT_TRUE(vc->StartPreview());
    const int seen = log.rendered;
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.rendered >= seen + 3; }));
    EXPECT_TRUE(log.frames.empty());
}

TEST_F(GrabTest, ZeroLengthAndShortSamplesDeliverNothing) {
    for (std::uint32_t length : {0u, 1000u, 640u * 480u * 3u - 1u}) {
        SCOPED_TRACE(length);
        devices::removeScriptedDevices();
        ScriptedDeviceSetup setup = microscope();
        setup.sampleLength = length;
        start(setup);
        ASSERT_TRUE(vc->GrabFrame());
        waitGrabServed();
        EXPECT_TRUE(log.frames.empty());
        vc->grabberCallback()->lock();
        EXPECT_EQ(vc->grabberCallback()->bufferSize(), length);
        vc->grabberCallback()->unlock();
        EXPECT_TRUE(boxes.boxes.empty());
    }
}

TEST_F(GrabTest, OnlyTheControlsOwnCallbackIsAccepted) {
    start();
    ASSERT_TRUE(vc->GrabFrame());
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.frames.size() == 1; }));
    const auto self = reinterpret_cast<WPARAM>(vc->grabberCallback());
    for (WPARAM foreign : {WPARAM(0), WPARAM(1), self + 1}) {
        SendMessage(vc->Handle(), WM_SAMPLEGRABBED, foreign, 0);
        EXPECT_EQ(log.frames.size(), 1u) << foreign;
    }
    // The buffer still holds the grabbed frame: the callback's own wParam draws it again.
    SendMessage(vc->Handle(), WM_SAMPLEGRABBED, self, 0);
    EXPECT_EQ(log.frames.size(), 2u);
}

TEST_F(GrabTest, AnExceptionInTheHandlerDoesNotEscape) {
    start();
    int calls = 0;
    vc->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        ++calls;
        EXPECT_EQ(bitmap->Width(), 640);
        throw std::runtime_error("handler failed");
    };
    ASSERT_TRUE(vc->GrabFrame());
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls == 1; }));
    vc->OnBitmapGrabbed = [&](TCapturedBitmap*) {
        ++calls;
        throw EVideoCaptureError("capture error");
    };
    SendMessage(vc->Handle(), WM_SAMPLEGRABBED, reinterpret_cast<WPARAM>(vc->grabberCallback()), 0);
    EXPECT_EQ(calls, 2);
    // The control goes on working.
    log.attach(*vc);
    ASSERT_TRUE(vc->GrabFrame());
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.frames.size() == 1; }));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(GrabTest, FrameRenderedOncePerSampleAndAfterTheGrab) {
    auto device = start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.rendered >= 2; }));
    ASSERT_TRUE(vc->GrabFrame());
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.frames.size() == 1; }));
    ASSERT_TRUE(vc->StopPreview()); // joins the streaming thread: no more samples
    const int delivered = device->framesDelivered();
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.rendered >= delivered; }));
    testsupport::pumpEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(log.rendered, delivered);
    const int at = log.order.indexOf("grabbed");
    ASSERT_GT(at, 0);
    ASSERT_LT(at + 1, log.order.size());
    EXPECT_EQ(log.order[at + 1], "rendered") << "the grabbed sample's own OnFrameRendered";
    EXPECT_EQ(log.order.count("grabbed"), 1);
}

TEST_F(GrabTest, NoGrabAfterTheGraphIsGone) {
    start();
    vc->TearDownGraph();
    EXPECT_FALSE(vc->GrabFrame()) << "no grabber";
    SendMessage(vc->Handle(), WM_SAMPLEGRABBED, reinterpret_cast<WPARAM>(vc->grabberCallback()), 0);
    EXPECT_TRUE(log.frames.empty());
}

// The per-sample rendered message costs a post 30 times a second: the control
// asks for it only while its event has a handler.
TEST_F(GrabTest, RenderedFramesArePostedOnlyWhileTheEventIsAssigned) {
    EXPECT_FALSE(vc->grabberCallback()->notifyRendered());
    auto device = start(); // assigns OnFrameRendered
    EXPECT_TRUE(vc->grabberCallback()->notifyRendered());
    const int seen = log.rendered;
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.rendered >= seen + 2; }));
    vc->OnFrameRendered = nullptr;
    EXPECT_FALSE(vc->grabberCallback()->notifyRendered());
    // The grab itself still arrives without the rendered messages.
    ASSERT_TRUE(vc->GrabFrame());
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.frames.size() == 1; }));
}
