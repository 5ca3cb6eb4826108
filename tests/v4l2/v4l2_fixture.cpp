// The shared camera fixture of the V4L2 tests.
#include "tests/v4l2/v4l2_fixture.h"

namespace v4l2test {

std::vector<std::uint8_t> bgr24Picture(std::uint8_t marker) {
    const std::uint8_t top[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    constexpr int kPitch = 16; // the camera pads its lines by 4 bytes
    std::vector<std::uint8_t> f(kPitch * 2, 0);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            f[x * 3 + c] = top[x][c];
    f[kPitch] = marker; // first pixel of the bottom row tells frames apart
    return f;
}

CameraFixture::CameraFixture(std::chrono::milliseconds stall)
    : stall_(stall), sysfs(testsupport::freshTempDir(QStringLiteral("v4l2-camera"))),
      node(sysfs.devNode(QStringLiteral("video0")).toStdString()) {
    sysfs.addUsbNode(QStringLiteral("video0"), QStringLiteral("Vorn Microscope"), UsbPlace{});
    io->addNode(node, microscopeCamera());
    provider = makeProvider();
    camera = theCamera();
}

CameraFixture::~CameraFixture() {
    if (camera)
        camera->close();
}

FakeCamera CameraFixture::microscopeCamera() {
    FakeCamera cam;
    cam.card = "Vorn Microscope";
    cam.formats = {
        {V4L2_PIX_FMT_YUYV, {discrete(4, 2, {30, 15})}},
        {V4L2_PIX_FMT_BGR24, {discrete(4, 2, {30, 15, 5})}},
        {V4L2_PIX_FMT_MJPEG, {discrete(4, 2, {30})}},
    };
    cam.linePadding = 4;
    return cam;
}

std::shared_ptr<devices::v4l2::V4l2Provider> CameraFixture::makeProvider() {
    devices::v4l2::V4l2Options o;
    o.sysfsRoot = sysfs.classRoot();
    o.devRoot = sysfs.devRoot();
    o.io = io;
    o.stall.limit = stall_;
    // Restarts of a stalled stream come quickly here: no test waits for seconds.
    o.stall.restartPauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                             std::chrono::milliseconds(40)};
    return std::make_shared<devices::v4l2::V4l2Provider>(o);
}

std::shared_ptr<devices::CaptureDevice> CameraFixture::theCamera() {
    const auto list = provider->devices();
    return list.size() == 1 ? list.front() : nullptr;
}

devices::FrameFormat CameraFixture::formatOf(const GUID& subtype) const {
    for (const auto& f : camera->formats())
        if (f.subtype == subtype)
            return f;
    return {};
}

void CameraFixture::unplug(const QString& nodeName) {
    sysfs.removeNode(nodeName);
    io->unplug(sysfs.devNode(nodeName).toStdString());
}

void CameraFixture::replug(const QString& nodeName, const UsbPlace& place, FakeCamera cam) {
    sysfs.addUsbNode(nodeName, QString::fromStdString(cam.card), place);
    io->plug(sysfs.devNode(nodeName).toStdString(), cam);
}

} // namespace v4l2test
