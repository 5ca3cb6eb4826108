// The capture control on a V4L2 camera behind the fake kernel layer, as the
// program meets real Linux cameras: start-up's 640 x 480 RGB24 is found on a
// camera that gives only JPEG, or YUYV and MJPG, and the picture arrives; an
// unplug stops the preview with its box and each replug runs it again.
#include "vcap_fixture.h"

#include "platform/dshow/devices/sim/picture.h"
#include "platform/dshow/devices/v4l2/v4l2_provider.h"
#include "tests/support/test_support.h"
#include "tests/v4l2/fake_sysfs.h"
#include "tests/v4l2/fake_v4l2.h"
#include "tests/v4l2/v4l2_fixture.h"

using namespace vcaptest;
using namespace v4l2test;

namespace {

// Bars 80 pixels wide (whole JPEG macroblocks) with a grey level that tells frames apart.
devices::RgbPicture Picture(std::uint8_t level) {
    devices::RgbPicture p{640, 480, std::vector<std::uint8_t>(640 * 480 * 3)};
    static const std::uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                            {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                            {0, 0, 255},     {16, 16, 16}};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t* c = y < 240 ? bars[x / 80] : nullptr;
            for (int k = 0; k < 3; ++k)
                p.rgb[(std::size_t(y) * 640 + x) * 3 + k] = c ? c[k] : level;
        }
    return p;
}

std::vector<std::uint8_t> encoded(const devices::RgbPicture& p, std::uint32_t fourcc) {
    std::vector<std::uint8_t> out(640 * 480 * 3);
    if (fourcc == V4L2_PIX_FMT_YUYV) {
        out.resize(devices::writePicture(p, devices::makeFormat(MEDIASUBTYPE_YUY2, 640, 480, 30),
                                         out.data(), out.size()));
    } else {
        out.resize(devices::encodeJpeg(p.rgb.data(), 640, 480, 90, out.data(), out.size()));
    }
    return out;
}

FakeCamera jpegOnly() {
    FakeCamera cam;
    cam.card = "Vorn Microscope";
    cam.formats = {{V4L2_PIX_FMT_JPEG, {discrete(320, 240, {30}), discrete(640, 480, {30, 15})}}};
    return cam;
}

FakeCamera uvc() {
    FakeCamera cam;
    cam.card = "Vorn Microscope";
    cam.formats = {
        {V4L2_PIX_FMT_MJPEG, {discrete(1280, 720, {30}), discrete(640, 480, {30})}},
        {V4L2_PIX_FMT_YUYV, {discrete(1280, 720, {10}), discrete(640, 480, {30})}},
    };
    return cam;
}

class V4l2CameraControl : public VCapTest {
protected:
    void SetUp() override {
        VCapTest::SetUp();
        sysfs = std::make_unique<FakeSysfs>(testsupport::freshTempDir("vcap-v4l2"));
    }
    void TearDown() override {
        vc.reset(); // stops the graph before the camera's provider goes
        if (provider)
            devices::removeDeviceProvider(provider);
        VCapTest::TearDown();
    }

    void plug(const QString& nodeName, FakeCamera cam) {
        sysfs->addUsbNode(nodeName, QString::fromStdString(cam.card), UsbPlace{});
        io->plug(sysfs->devNode(nodeName).toStdString(), cam);
    }
    void unplug(const QString& nodeName) {
        sysfs->removeNode(nodeName);
        io->unplug(sysfs->devNode(nodeName).toStdString());
    }

    // The program's start-up on the one camera at video0.
    void startUp(FakeCamera cam) {
        fourcc = cam.formats.back().fourcc;
        plug("video0", cam);
        devices::v4l2::V4l2Options o;
        o.sysfsRoot = sysfs->classRoot();
        o.devRoot = sysfs->devRoot();
        o.io = io;
        provider = std::make_shared<devices::v4l2::V4l2Provider>(o);
        devices::registerDeviceProvider(devices::kRankReal, provider);
        vc->OnFrameRendered = [this](QObject*) { ++rendered; };
        vc->ApplyConfig(cameraConfig("Vorn Microscope").get());
    }

    // Sends frames at the node until the control has shown `count` more.
    bool framesFlow(const QString& nodeName, int count, std::uint8_t level) {
        const auto frame = encoded(Picture(level), fourcc);
        const int before = rendered;
        return testsupport::waitUntil([&] {
            io->pushFrame(sysfs->devNode(nodeName).toStdString(), frame);
            return rendered >= before + count;
        });
    }

    // The frame a grab hands out, top row first, as B,G,R.
    std::unique_ptr<TBitmap> grab(const QString& nodeName, std::uint8_t level) {
        std::unique_ptr<TBitmap> got;
        vc->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
            got = std::make_unique<TBitmap>();
            got->Assign(bitmap);
        };
        // Frames of an earlier level may still wait in the driver's queue: let
        // them pass before the grab is armed, so it takes one of this level.
        if (!framesFlow(nodeName, 6, level) || !vc->GrabFrame())
            return nullptr;
        const auto frame = encoded(Picture(level), fourcc);
        testsupport::waitUntil([&] {
            io->pushFrame(sysfs->devNode(nodeName).toStdString(), frame);
            return got != nullptr;
        });
        vc->OnBitmapGrabbed = nullptr;
        return got;
    }

    std::unique_ptr<FakeSysfs> sysfs;
    std::shared_ptr<FakeV4l2> io = std::make_shared<FakeV4l2>();
    std::shared_ptr<devices::v4l2::V4l2Provider> provider;
    std::uint32_t fourcc = 0;
    int rendered = 0;
};

// The largest difference of a grabbed frame from Picture(level), away from the bars' edges.
int maxError(const TBitmap& frame, std::uint8_t level) {
    const devices::RgbPicture want = Picture(level);
    int worst = 0;
    for (int y = 0; y < 480; y += 7) {
        const auto* row = static_cast<const std::uint8_t*>(frame.ScanLine(y));
        for (int x = 0; x < 640; ++x) {
            if (x % 80 < 2 || x % 80 > 77 || (y > 236 && y < 244))
                continue;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst,
                                 std::abs(int(row[x * 3 + c]) -
                                          int(want.rgb[(std::size_t(y) * 640 + x) * 3 + 2 - c])));
        }
    }
    return worst;
}

} // namespace

TEST_F(V4l2CameraControl, StartUpFindsRgb24At640x480OnJpegOnlyAndUvcCameras) {
    struct Case {
        const char* what;
        FakeCamera camera;
        std::uint32_t streamed;
        int tolerance;
    };
    const Case cases[] = {
        {"JPEG only, 640 x 480 second", jpegOnly(), V4L2_PIX_FMT_JPEG, 12},
        {"MJPG and YUYV, 1280 x 720 first", uvc(), V4L2_PIX_FMT_YUYV, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startUp(c.camera);
        ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
        TVCapMode mode;
        vc->GetVideoFormat(mode);
        EXPECT_TRUE(SameVCapMode(mode, cameraMode())) << mode.Width << " x " << mode.Height;
        const v4l2_pix_format set = io->lastFormat(sysfs->devNode("video0").toStdString());
        EXPECT_EQ(set.pixelformat, c.streamed);
        EXPECT_EQ(set.width, 640u);
        EXPECT_EQ(set.height, 480u);

        const auto frame = grab("video0", 100);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Width(), 640);
        EXPECT_EQ(frame->Height(), 480);
        EXPECT_LE(maxError(*frame, 100), c.tolerance);
        EXPECT_TRUE(boxes.boxes.empty());

        vc.reset();
        devices::removeDeviceProvider(provider);
        provider.reset();
        unplug("video0");
        vc = std::make_unique<TVideoCapture>();
        vc->show();
        rendered = 0;
    }
}

// Unplugged while previewing, the preview stops with its box; plugged back in
// (the kernel may give the node another number), the preview runs again and
// frames flow, three times over.
TEST_F(V4l2CameraControl, EachReplugRunsThePreviewAgain) {
    startUp(jpegOnly());
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    ASSERT_TRUE(framesFlow("video0", 2, 10));
    QString at = "video0";
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        unplug(at);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return boxes.boxes.size() == std::size_t(cycle); }));
        EXPECT_EQ(boxes.boxes.back().text, "Error 8007048F: Cannot run preview graph!");
        EXPECT_EQ(vc->graphState(), TGraphState::Built);

        at = QStringLiteral("video%1").arg(cycle * 2);
        plug(at, jpegOnly());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return vc->graphState() == TGraphState::Previewing; }, std::chrono::seconds(10)));
        EXPECT_TRUE(framesFlow(at, 2, std::uint8_t(20 * cycle)));
    }
    EXPECT_EQ(boxes.boxes.size(), 3u);
    expectCaptureBoxes();
    const auto frame = grab(at, 77);
    ASSERT_TRUE(frame);
    EXPECT_LE(maxError(*frame, 77), 12);
}

// The camera's own settings through the control on a V4L2 camera: the apply event
// comes before the preview runs, at start-up and after a replug under another node
// (the camera has its driver's defaults again), and a refusal reads back the value
// the camera kept.
TEST_F(V4l2CameraControl, SettingsAreAppliedBeforeEachRunAndRefusalsReadBack) {
    FakeCamera cam = jpegOnly();
    cam.controls = uvcControls();
    std::vector<bool> previewingWhenApplied;
    vc->OnApplyCameraSettings = [&](QObject*) {
        previewingWhenApplied.push_back(vc->previewing());
        std::int32_t kept = 0;
        EXPECT_EQ(vc->SetCameraControl(V4L2_CID_BRIGHTNESS, 20, &kept), TControlStatus::Applied);
        EXPECT_EQ(kept, 20);
    };
    startUp(cam);
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_EQ(previewingWhenApplied, std::vector<bool>{false});
    EXPECT_TRUE(vc->hasCameraControls());
    EXPECT_EQ(vc->cameraKey(), "vid_055f&pid_c211"); // this camera has no serial number
    EXPECT_EQ(io->controlValue(sysfs->devNode("video0").toStdString(), V4L2_CID_BRIGHTNESS), 20);

    io->setControlError(sysfs->devNode("video0").toStdString(), V4L2_CID_BRIGHTNESS, -EBUSY);
    std::int32_t kept = 0;
    EXPECT_EQ(vc->SetCameraControl(V4L2_CID_BRIGHTNESS, 30, &kept), TControlStatus::Busy);
    EXPECT_EQ(kept, 20);

    unplug("video0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return vc->graphState() == TGraphState::Built; }));
    QList<TCameraControl> none;
    EXPECT_EQ(vc->CameraControls(none), TControlStatus::Gone);
    EXPECT_EQ(vc->SetCameraControl(V4L2_CID_BRIGHTNESS, 1), TControlStatus::Gone);
    plug("video2", cam);
    ASSERT_TRUE(testsupport::waitUntil([&] { return vc->graphState() == TGraphState::Previewing; },
                                       std::chrono::seconds(10)));
    EXPECT_EQ(previewingWhenApplied, (std::vector<bool>{false, false}));
    EXPECT_EQ(io->controlValue(sysfs->devNode("video2").toStdString(), V4L2_CID_BRIGHTNESS), 20);
}
