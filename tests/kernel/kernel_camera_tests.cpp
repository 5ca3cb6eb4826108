// Scenarios against the kernel's own uvcvideo driver and a fake USB camera
// 055F:C211 (fake_camera, started and killed here to plug and unplug it): the
// camera found by start-up's own search, start-up's 640 x 480 RGB24
// mode, the grabbed frame against the sent picture, unplug and replug (also at
// the second controller's port), damaged frames, a stalled stream, and cameras
// that are quiet for a while (slow first frame, a pause, damaged frames only). Only
// tests/kernel/run runs this, inside its VM; CAPTURE_KTEST_CAMERA names the fake camera,
// CAPTURE_KTEST_FORMATS its formats.
#include "camera_pattern.h"

#include "tests/support/test_support.h"
#include "tests/vcap/vcap_fixture.h"

#include "app/CameraSearch.h"
#include "app/CameraSettings.h"

#include "platform/com/com.h"
#include "platform/dshow/dshow.h"
#include "platform/win/registry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace vcaptest;
using testsupport::waitUntil;

namespace {

// The fake camera as a child process: running = plugged in.
class FakeCamera {
public:
    explicit FakeCamera(QStringList options = {}) : options_(std::move(options)) {
        static int serial = 0;
        log_ = QDir::tempPath() + QStringLiteral("/fake-camera-%1.log").arg(++serial);
        QFile::remove(log_);
    }
    ~FakeCamera() {
        unplug();
        if (testing::Test::HasFailure())
            std::printf("fake camera log:\n%s\n", qPrintable(log()));
    }

    void plug() {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(qEnvironmentVariable("CAPTURE_KTEST_CAMERA"),
                       QStringList{"--formats", formats(), "--log", log_} + options_);
        ASSERT_TRUE(process_.waitForStarted(5000)) << "cannot start the fake camera";
    }
    void unplug() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished(5000);
    }
    static QString formats() {
        return qEnvironmentVariable("CAPTURE_KTEST_FORMATS", QStringLiteral("yuyv,mjpg"));
    }
    QString log() const {
        QFile f(log_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // "YUYV 640x480" of the last stream the driver committed (empty: none yet).
    QString lastCommit() const {
        QString last;
        for (const auto& m : QRegularExpression("COMMIT (\\w+ \\d+x\\d+)").globalMatch(log()))
            last = m.captured(1);
        return last;
    }

private:
    QStringList options_;
    QString log_;
    QProcess process_;
};

using Found = CameraSearchResult;

// The V4L2 back end's warnings, kept (they are written on its threads) and passed on.
class BackEndLog {
public:
    BackEndLog() {
        log_ = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
                if (type == QtWarningMsg && ctx.category &&
                    QLatin1String(ctx.category) == QLatin1String("capture.v4l2")) {
                    std::lock_guard lock(log_->mutex_);
                    log_->lines_ << text;
                }
                log_->previous_(type, ctx, text);
            });
    }
    ~BackEndLog() {
        qInstallMessageHandler(previous_);
        log_ = nullptr;
    }
    QString text() const {
        std::lock_guard lock(mutex_);
        return lines_.join(QLatin1Char('\n'));
    }

private:
    static inline BackEndLog* log_ = nullptr;
    QtMessageHandler previous_;
    mutable std::mutex mutex_; // guards lines_
    QStringList lines_;
};

// How often the fake camera's log has a line.
int countIn(const QString& log, const QString& line) {
    return int(log.count(line));
}

// How far a grabbed frame is from the pattern of the frame number its cells carry.
struct Comparison {
    std::uint32_t frame = 0;
    double meanError = 0;   // mean absolute difference per channel, in levels
    double outliers = 0;    // share of channel values off by more than 24 levels
    double poisonShare = 0; // share of pixels that look like a damaged frame's magenta
};

Comparison compare(const QImage& picture) {
    Comparison c;
    const int w = picture.width(), h = picture.height();
    for (int bit = 0; bit < kcam::kCounterCells; ++bit)
        if (qGray(picture.pixel(bit * kcam::kCell + kcam::kCell / 2, kcam::kCell / 2)) > 128)
            c.frame |= 1u << bit;
    double sum = 0;
    long off = 0, poison = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb got = picture.pixel(x, y);
            const kcam::Rgb want = kcam::patternPixel(x, y, w, h, c.frame);
            const int d[3] = {std::abs(qRed(got) - want.r), std::abs(qGreen(got) - want.g),
                              std::abs(qBlue(got) - want.b)};
            for (int e : d) {
                sum += e;
                off += e > 24;
            }
            poison += qRed(got) > 200 && qGreen(got) < 60 && qBlue(got) > 200;
        }
    const double values = 3.0 * w * h;
    c.meanError = sum / values;
    c.outliers = off / values;
    c.poisonShare = double(poison) / (double(w) * h);
    return c;
}

class KernelCamera : public VCapTest {
protected:
    // Plugs the camera in and waits until start-up's search finds it.
    Found plugAndFind(FakeCamera& camera) {
        camera.plug();
        Found found;
        waitUntil([&] { return (found = findMicroscopeCamera()).found; }, 30s);
        return found;
    }
    // Runs the control the way start-up does: the camera's name, 640 x 480 RGB24.
    void runStartUp(const Found& found) {
        vc->ApplyConfig(cameraConfig(found.name).get());
        vc->StartPreview();
    }
    // The next grabbed frame (none within the deadline: nullopt).
    std::optional<QImage> grab(std::chrono::milliseconds deadline = 20s) {
        std::optional<QImage> got;
        vc->OnBitmapGrabbed = [&](TCapturedBitmap* b) { got = b->Image().copy(); };
        if (vc->GrabFrame())
            waitUntil([&] { return got.has_value(); }, deadline);
        vc->OnBitmapGrabbed = nullptr;
        return got;
    }
    // A grabbed frame at 640 x 480 that equals the sent pattern within the
    // tolerance of the format the camera streams.
    void expectPatternFrame(const FakeCamera& camera, Comparison* out = nullptr) {
        const std::optional<QImage> picture = grab();
        ASSERT_TRUE(picture) << "no frame grabbed";
        ASSERT_EQ(picture->size(), QSize(640, 480));
        const Comparison c = compare(*picture);
        const bool jpeg = camera.lastCommit().startsWith("MJPG");
        std::printf("ktest: frame %u from %s: mean error %.2f levels, %.3f%% off by >24\n", c.frame,
                    qPrintable(camera.lastCommit()), c.meanError, 100 * c.outliers);
        EXPECT_LT(c.meanError, jpeg ? 3.0 : 1.5) << "frame " << c.frame;
        EXPECT_LT(c.outliers, jpeg ? 0.01 : 0.0001) << "frame " << c.frame;
        EXPECT_EQ(c.poisonShare, 0.0) << "a damaged frame was delivered";
        if (out)
            *out = c;
    }
};

using StartUp = KernelCamera;
using Replug = KernelCamera;
using Stall = KernelCamera;

TEST_F(StartUp, FindsTheCameraPicks640x480Rgb24AndGrabsTheSentPicture) {
    FakeCamera camera;
    const Found found = plugAndFind(camera);
    ASSERT_TRUE(found.found) << "start-up's search found no camera";
    EXPECT_TRUE(found.path.contains("vid_055f&pid_c211")) << qPrintable(found.path);
    EXPECT_TRUE(found.path.contains("#1-1#"))
        << "the USB port of dummy_hcd: " << qPrintable(found.path);
    // uvcvideo names the node "<product>: <terminal>", cut to 31 characters.
    EXPECT_TRUE(found.name.startsWith("Fake Microscope Camera")) << qPrintable(found.name);

    runStartUp(found);
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(" | "));
    TVCapMode mode;
    vc->GetVideoFormat(mode);
    EXPECT_EQ(mode.SubType, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(mode.Width, 640);
    EXPECT_EQ(mode.Height, 480);
    EXPECT_EQ(mode.BitCount, 24);
    Comparison first, second;
    expectPatternFrame(camera, &first);
    EXPECT_TRUE(camera.lastCommit().endsWith(" 640x480")) << qPrintable(camera.lastCommit());
    expectPatternFrame(camera, &second);
    EXPECT_NE(first.frame, second.frame) << "frames flow";
}

TEST_F(Replug, PreviewStopsOnUnplugAndResumesAfterEachOfThreeReplugs) {
    FakeCamera camera;
    const Found found = plugAndFind(camera);
    ASSERT_TRUE(found.found);
    runStartUp(found);
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(" | "));
    expectPatternFrame(camera);
    const std::size_t boxesAtStart = boxes.boxes.size();
    EventCounter lost, stopped, started;
    vc->OnDeviceLost = lost.handler();
    vc->OnStopPreview = stopped.handler();
    vc->OnStartPreview = started.handler();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        const int lostBefore = lost.count, stoppedBefore = stopped.count;
        const std::size_t boxesBefore = boxes.boxes.size();
        const auto t0 = std::chrono::steady_clock::now();
        camera.unplug();
        ASSERT_TRUE(waitUntil([&] { return lost.count > lostBefore && !vc->previewing(); }, 10s))
            << "the loss did not stop the preview";
        const auto t1 = std::chrono::steady_clock::now();
        EXPECT_EQ(stopped.count, stoppedBefore + 1);
        EXPECT_EQ(vc->graphState(), TGraphState::Built);
        ASSERT_TRUE(waitUntil([&] { return boxes.boxes.size() > boxesBefore; }, 5s));
        EXPECT_TRUE(boxes.boxes.back().text.endsWith("Cannot run preview graph!"))
            << qPrintable(boxes.boxes.back().text);

        const int startedBefore = started.count;
        camera.plug();
        ASSERT_TRUE(waitUntil([&] { return vc->previewing(); }, 40s))
            << "the preview did not resume after the replug";
        const auto t2 = std::chrono::steady_clock::now();
        EXPECT_EQ(started.count, startedBefore + 1);
        std::printf("ktest: cycle %d: preview stopped %.2f s after the unplug, resumed %.2f s "
                    "after the replug\n",
                    cycle, std::chrono::duration<double>(t1 - t0).count(),
                    std::chrono::duration<double>(t2 - t1).count());
        Comparison a, b;
        expectPatternFrame(camera, &a);
        expectPatternFrame(camera, &b);
        EXPECT_NE(a.frame, b.frame) << "frames flow again";
        if (HasFatalFailure())
            break;
    }
    EXPECT_EQ(boxes.boxes.size(), boxesAtStart + 3) << qPrintable(boxTexts().join(" | "));
    vc->OnDeviceLost = vc->OnStopPreview = vc->OnStartPreview = nullptr;
}

// Two frames of every three are damaged, one way per case; only whole frames may
// reach the program, and the preview goes on.
struct DamageCase {
    const char* name;
    const char* option;
    const char* what;
};

void PrintTo(const DamageCase& d, std::ostream* os) {
    *os << d.name;
}

class Damaged : public KernelCamera, public testing::WithParamInterface<DamageCase> {};

TEST_P(Damaged, OnlyWholeFramesAreDelivered) {
    const DamageCase& d = GetParam();
    FakeCamera camera({d.option, "3"});
    const Found found = plugAndFind(camera);
    ASSERT_TRUE(found.found);
    runStartUp(found);
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    for (int i = 0; i < 6; ++i) {
        Comparison c;
        expectPatternFrame(camera, &c);
        if (HasFatalFailure())
            break;
        EXPECT_EQ(c.frame % 3, 0u) << d.what << " was delivered";
    }
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Damaged,
    testing::Values(
        // The UVC error bit, with a magenta picture in the frame.
        DamageCase{"ErrorFlagged", "--error-every", "a frame the camera flagged as damaged"},
        // A tenth of the bytes and no error bit: a cut JPEG decodes with a warning,
        // a cut YUYV frame is short.
        DamageCase{"Cut", "--truncate-every", "a cut frame"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// The camera stops sending after a few frames but still answers the driver; the
// back end's restarts do not bring it back.
// A stream that stays dead after its restarts: one abort, the dead run stopped (not
// still claimed to be previewing), and Preview's press then runs it again.
TEST_F(Stall, AStalledStreamGivesTheAbortEventAndStopsTheDeadRun) {
    FakeCamera camera({"--stall-after", "12"});
    const Found found = plugAndFind(camera);
    ASSERT_TRUE(found.found);
    EventCounter aborted, stopped;
    vc->OnAborted = aborted.handler();
    vc->OnStopPreview = stopped.handler();
    runStartUp(found);
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    expectPatternFrame(camera);
    EXPECT_EQ(aborted.count, 0) << "aborted while frames flowed";
    // Three restarts with their pauses come first: about 12 s after the stall.
    EXPECT_TRUE(waitUntil([&] { return aborted.count > 0; }, 40s)) << "no abort event";
    testsupport::pumpEvents(100ms);
    EXPECT_EQ(aborted.count, 1);
    EXPECT_EQ(stopped.count, 1) << "the dead run is stopped";
    EXPECT_EQ(vc->graphState(), TGraphState::Built);
    EXPECT_EQ(vc->cameraStatus(), TCameraStatus::NoPicture);
    EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(" | "));
}

// A camera quiet for a while, one way per case: the preview goes on, frames flow
// again, and no abort is seen.
struct QuietCase {
    const char* name;
    QStringList options;
    const char* quietLine; // the fake camera's log line once the quiet time is over
    bool restarts;         // the back end restarts the stream meanwhile
};

void PrintTo(const QuietCase& q, std::ostream* os) {
    *os << q.name;
}

class Quiet : public KernelCamera, public testing::WithParamInterface<QuietCase> {};

TEST_P(Quiet, FramesFlowAgainWithoutAnAbort) {
    const QuietCase& q = GetParam();
    BackEndLog backEnd;
    FakeCamera camera(q.options);
    const Found found = plugAndFind(camera);
    ASSERT_TRUE(found.found);
    EventCounter aborted;
    vc->OnAborted = aborted.handler();
    const auto t0 = std::chrono::steady_clock::now();
    runStartUp(found);
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    ASSERT_TRUE(waitUntil([&] { return camera.log().contains(q.quietLine); }, 90s))
        << "the quiet time did not end";
    const auto t1 = std::chrono::steady_clock::now();
    Comparison a, b;
    expectPatternFrame(camera, &a);
    expectPatternFrame(camera, &b);
    EXPECT_NE(a.frame, b.frame) << "frames flow again";
    const int streams = countIn(camera.log(), QStringLiteral(" starts"));
    std::printf("ktest: %s: quiet time over %.2f s after the start; %d stream starts\n", q.name,
                std::chrono::duration<double>(t1 - t0).count(), streams);
    EXPECT_EQ(aborted.count, 0) << qPrintable(backEnd.text());
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    if (q.restarts) {
        EXPECT_GE(streams, 2) << "the stream was restarted";
        EXPECT_TRUE(backEnd.text().contains("restarting the stream")) << qPrintable(backEnd.text());
    } else {
        EXPECT_EQ(streams, 1) << "a slow start is waited for, not restarted";
    }
    EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(" | "));
    vc->OnAborted = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Camera, Quiet,
    testing::Values(
        QuietCase{"SlowFirstFrame", {"--first-frame-after", "3"}, "frames again", false},
        QuietCase{"StallAfter100Frames",
                  {"--pause-after", "100", "--pause-for", "3"},
                  "frames again",
                  true},
        QuietCase{"DamagedFor3s",
                  {"--damage-after", "100", "--damage-for", "3"},
                  "whole frames again",
                  true}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// The second dummy_hcd controller's port: while a loopback gadget (configfs)
// holds the first controller (a USB device that is no camera), the fake camera
// can plug in only at the second. Its modules come from the initramfs, which
// init shows at /mnt.
class FirstPortHeld {
public:
    FirstPortHeld() {
        ok_ = shell("/sbin/modprobe -a -d /mnt libcomposite usb_f_ss_lb && "
                    "{ mountpoint -q /sys/kernel/config || "
                    "mount -t configfs none /sys/kernel/config; } && "
                    "cd /sys/kernel/config/usb_gadget && mkdir hold && cd hold && "
                    "echo 0x1d6b > idVendor && echo 0x0104 > idProduct && "
                    "mkdir configs/c.1 functions/Loopback.0 && "
                    "ln -s functions/Loopback.0 configs/c.1/ && echo dummy_udc.0 > UDC");
    }
    ~FirstPortHeld() {
        shell("cd /sys/kernel/config/usb_gadget/hold && echo '' > UDC; "
              "rm -f configs/c.1/Loopback.0; rmdir configs/c.1 functions/Loopback.0; "
              "cd .. && rmdir hold");
    }
    bool ok() const { return ok_; }

private:
    static bool shell(const char* script) {
        return QProcess::execute(QStringLiteral("/bin/sh"), {"-c", QLatin1String(script)}) == 0;
    }
    bool ok_ = false;
};

using OtherPort = KernelCamera;

TEST_F(OtherPort, TheCameraPluggedIntoTheOtherPortResumesThePreview) {
    BackEndLog backEnd;
    FakeCamera camera;
    const Found found = plugAndFind(camera);
    ASSERT_TRUE(found.found);
    ASSERT_TRUE(found.path.contains("#1-1#")) << qPrintable(found.path);
    runStartUp(found);
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    expectPatternFrame(camera);
    EventCounter lost, started;
    vc->OnDeviceLost = lost.handler();
    vc->OnStartPreview = started.handler();

    camera.unplug();
    ASSERT_TRUE(waitUntil([&] { return lost.count > 0 && !vc->previewing(); }, 10s));
    FirstPortHeld held;
    ASSERT_TRUE(held.ok()) << "cannot hold the first controller with a loopback gadget";
    const auto t0 = std::chrono::steady_clock::now();
    camera.plug();
    ASSERT_TRUE(waitUntil([&] { return vc->previewing(); }, 40s))
        << "the preview did not resume at the other port\n"
        << qPrintable(backEnd.text());
    std::printf("ktest: resumed %.2f s after the plug at the other port\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    EXPECT_EQ(started.count, 1);
    Comparison a, b;
    expectPatternFrame(camera, &a);
    expectPatternFrame(camera, &b);
    EXPECT_NE(a.frame, b.frame) << "frames flow";
    EXPECT_TRUE(backEnd.text().contains("#2-1#")) << "the log names the new path:\n"
                                                  << qPrintable(backEnd.text());
    camera.unplug();
    vc->OnDeviceLost = vc->OnStartPreview = nullptr;
}

} // namespace

namespace {

using Settings = KernelCamera;

// A control's value as the driver reads it from the camera, on a descriptor of
// this test's own (the program's back end is not asked).
std::optional<int> driverControl(std::uint32_t id) {
    for (const QString& name : QDir("/dev").entryList({"video*"}, QDir::System)) {
        const int fd = ::open(qPrintable("/dev/" + name), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_control c{};
        c.id = id;
        const bool read = ::ioctl(fd, VIDIOC_G_CTRL, &c) == 0;
        ::close(fd);
        if (read)
            return c.value;
    }
    return std::nullopt;
}

double meanLevel(const QImage& picture) {
    double sum = 0;
    long n = 0;
    for (int y = kcam::kCell; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4, ++n)
            sum += qGray(picture.pixel(x, y));
    return n ? sum / n : 0;
}

} // namespace

// The camera's Processing Unit through the program's settings path: the operator's
// brightness is applied and kept, the driver reads it back from the camera, the
// picture brightens, and after a replug (the camera back at its defaults) the kept
// value is applied again before the preview runs.
TEST_F(Settings, BrightnessIsAppliedReadBackAndReappliedAfterAReplug) {
    registry::setFilePath(testsupport::freshTempDir("kernel-settings") + "/registry.ini");
    FakeCamera camera;
    const Found found = plugAndFind(camera);
    ASSERT_TRUE(found.found);
    std::vector<bool> previewingWhenApplied;
    vc->OnApplyCameraSettings = [&](QObject*) {
        previewingWhenApplied.push_back(vc->previewing());
        camerasettings::apply(*vc);
    };
    runStartUp(found);
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    const QString key = vc->cameraKey();
    EXPECT_EQ(key, "vid_055f&pid_c211&KT0001");
    QList<TCameraControl> controls;
    ASSERT_EQ(vc->CameraControls(controls), TControlStatus::Applied);
    QStringList names;
    for (const TCameraControl& c : controls) {
        names << c.Name;
        if (c.Id == V4L2_CID_BRIGHTNESS) {
            EXPECT_EQ(c.Min, -64);
            EXPECT_EQ(c.Max, 64);
            EXPECT_EQ(c.Default, 0);
        }
        if (c.Id == V4L2_CID_WHITE_BALANCE_TEMPERATURE) {
            EXPECT_TRUE(c.Inactive) << "under automatic white balance";
        }
    }
    std::printf("ktest: controls %s\n", qPrintable(names.join(", ")));
    const auto before = grab();
    ASSERT_TRUE(before);
    const double dark = meanLevel(*before);

    // The operator's change, as the dialog makes and keeps it.
    std::int32_t kept = 0;
    EXPECT_EQ(vc->SetCameraControl(V4L2_CID_BRIGHTNESS, 40, &kept), TControlStatus::Applied);
    EXPECT_EQ(kept, 40);
    ASSERT_TRUE(camerasettings::store(key, V4L2_CID_BRIGHTNESS, 40));
    EXPECT_EQ(driverControl(V4L2_CID_BRIGHTNESS), 40);
    double bright = dark;
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto p = grab();
            bright = p ? meanLevel(*p) : dark;
            return bright > dark + 25;
        },
        30s))
        << "mean level " << dark << " then " << bright;
    std::printf("ktest: mean level %.1f, with brightness 40 %.1f\n", dark, bright);

    camera.unplug();
    ASSERT_TRUE(waitUntil([&] { return !vc->previewing(); }, 10s));
    camera.plug();
    ASSERT_TRUE(waitUntil([&] { return vc->previewing(); }, 40s));
    EXPECT_EQ(previewingWhenApplied, (std::vector<bool>{false, false}));
    EXPECT_EQ(driverControl(V4L2_CID_BRIGHTNESS), 40) << "re-applied after the replug";
    const auto after = grab();
    ASSERT_TRUE(after);
    EXPECT_GT(meanLevel(*after), dark + 25);
    vc->OnApplyCameraSettings = nullptr;
    registry::setFilePath(QString());
}
