// The shared camera fixture of the V4L2 tests.
#include "tests/v4l2/v4l2_fixture.h"

namespace v4l2test {

// Fills two lines of 16 bytes, 32 in all, leaving the padding and the bottom row zero. The marker
// goes into the blue byte of one pixel only, so marker 0 gives a fully black bottom row.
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

// `node` is worked out from `sysfs`, so the header must declare `sysfs` before it: members are
// initialised in the order of declaration.
CameraFixture::CameraFixture(std::chrono::milliseconds stall)
    : stall_(stall), sysfs(testsupport::freshTempDir(QStringLiteral("v4l2-camera"))),
      node(sysfs.devNode(QStringLiteral("video0")).toStdString()) {
    // The sysfs entry and the scripted node must both exist before the provider is made, as
    // theCamera asks it for its list straight away.
    sysfs.addUsbNode(QStringLiteral("video0"), QStringLiteral("Vorn Microscope"), UsbPlace{});
    io->addNode(node, microscopeCamera());
    provider = makeProvider();
    camera = theCamera();
}

// A test may have closed the camera already, or reset the pointer. Hence the null check, and close
// must bear being called twice.
CameraFixture::~CameraFixture() {
    if (camera)
        camera->close();
}

// The order of the formats matters: a streaming test changes formats[1] and relies on it being
// BGR24. The padding of 4 bytes turns a BGR24 line of 12 bytes into 16 and a YUYV line of 8 into
// 12.
FakeCamera CameraFixture::microscopeCamera() {
    FakeCamera cam;
    cam.card = "Vorn Microscope";
    cam.formats = {
        {V4L2_PIX_FMT_YUYV, {discrete(4, 2, {30, 15})}},
        {V4L2_PIX_FMT_BGR24, {discrete(4, 2, {30, 15, 5})}},
        {V4L2_PIX_FMT_MJPEG, {discrete(4, 2, {30})}},
    };
    cam.linePadding = 4;
    cam.controls = uvcControls();
    return cam;
}

std::vector<FakeControl> uvcControls() {
    auto make = [](std::uint32_t id, const char* name, std::uint32_t type, std::int64_t min,
                   std::int64_t max, std::uint64_t step, std::int64_t def, std::int64_t value,
                   std::uint32_t flags = 0) {
        FakeControl f;
        f.id = id;
        f.name = name;
        f.type = type;
        f.minimum = min;
        f.maximum = max;
        f.step = step;
        f.defaultValue = def;
        f.value = value;
        f.flags = flags;
        return f;
    };
    std::vector<FakeControl> c;
    c.push_back(make(V4L2_CID_USER_CLASS, "User Controls", V4L2_CTRL_TYPE_CTRL_CLASS, 0, 0, 0, 0, 0,
                     V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY));
    // The value 5 differs from the default 0, so a mix-up of the two shows.
    c.push_back(make(V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0, 5));
    // Valid values are multiples of 4 here; the default 32 is eight steps above the minimum.
    c.push_back(make(V4L2_CID_CONTRAST, "Contrast", V4L2_CTRL_TYPE_INTEGER, 0, 100, 4, 32, 32));
    c.push_back(make(V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic",
                     V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 1));
    c.push_back(make(V4L2_CID_WHITE_BALANCE_TEMPERATURE, "White Balance Temperature",
                     V4L2_CTRL_TYPE_INTEGER, 2800, 6500, 10, 4600, 4600));
    // Automatic white balance starts at 1 and this control needs it at 0, so the temperature is
    // inactive at first.
    c.back().activeWhenId = V4L2_CID_AUTO_WHITE_BALANCE;
    c.back().activeWhenValue = 0;
    c.push_back(make(V4L2_CID_EXPOSURE_AUTO, "Auto Exposure", V4L2_CTRL_TYPE_MENU, 0, 3, 1, 3, 3));
    // The position in the list is the menu's value: 1 and 3 are real choices, while the empty
    // names at 0 and 2 are gaps. A range of 0 to 3 alone does not tell which values exist.
    c.back().menu = {"", "Manual Mode", "", "Aperture Priority Mode"};
    c.push_back(make(V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure Time, Absolute", V4L2_CTRL_TYPE_INTEGER,
                     3, 2047, 1, 250, 250));
    // The menu above starts at 3, not manual, so the exposure time is inactive too until the mode
    // is changed.
    c.back().activeWhenId = V4L2_CID_EXPOSURE_AUTO;
    c.back().activeWhenValue = V4L2_EXPOSURE_MANUAL;
    c.push_back(make(V4L2_CID_PAN_RELATIVE, "Pan, Relative", V4L2_CTRL_TYPE_INTEGER, -4, 4, 1, 0, 0,
                     V4L2_CTRL_FLAG_WRITE_ONLY));
    c.push_back(make(V4L2_CID_PAN_RESET, "Pan, Reset", V4L2_CTRL_TYPE_BUTTON, 0, 0, 0, 0, 0,
                     V4L2_CTRL_FLAG_WRITE_ONLY));
    c.push_back(make(V4L2_CID_USER_BASE + 0x1001, "Sensor Temperature", V4L2_CTRL_TYPE_INTEGER, 0,
                     100, 1, 0, 41, V4L2_CTRL_FLAG_READ_ONLY));
    c.push_back(make(V4L2_CID_HUE, "Hue", V4L2_CTRL_TYPE_INTEGER, -10, 10, 1, 0, 0,
                     V4L2_CTRL_FLAG_DISABLED));
    return c;
}

// Each provider made here shares the fixture's `io`, so pushed frames and counters stay valid for
// a camera taken from a second provider.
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

// Gives null both for no camera and for more than one, so tests check the pointer before using it.
std::shared_ptr<devices::CaptureDevice> CameraFixture::theCamera() {
    const auto list = provider->devices();
    return list.size() == 1 ? list.front() : nullptr;
}

// Needs a non-null camera. The first format of the subtype wins when there are several, and an
// unknown subtype gives a default FrameFormat, not a failure.
devices::FrameFormat CameraFixture::formatOf(const GUID& subtype) const {
    for (const auto& f : camera->formats())
        if (f.subtype == subtype)
            return f;
    return {};
}

// Both halves must change: sysfs for what is listed, the scripted kernel for descriptors already
// open.
void CameraFixture::unplug(const QString& nodeName) {
    sysfs.removeNode(nodeName);
    io->unplug(sysfs.devNode(nodeName).toStdString());
}

// nodeName may differ from the first one. `node` is not updated, so a test that pushes frames to
// the new place must work out its path itself.
void CameraFixture::replug(const QString& nodeName, const UsbPlace& place, FakeCamera cam) {
    sysfs.addUsbNode(nodeName, QString::fromStdString(cam.card), place);
    io->plug(sysfs.devNode(nodeName).toStdString(), cam);
}

} // namespace v4l2test
