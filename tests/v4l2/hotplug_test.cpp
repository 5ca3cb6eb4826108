// Unplug and return: a camera that vanishes while streaming or idle is reported
// lost once and lets go of its node; the same camera back at the same USB port
// (under any node name), or alone at another port, is reported returned once and
// streams again after the next open/start. A different camera is not a return,
// and of two cameras with its ids elsewhere neither is taken for it.
#include "tests/v4l2/v4l2_fixture.h"

#include <cctype>
#include <mutex>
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
TEST_F(V4l2Hotplug, OnlyTheSameCameraReturns) {
    unplug("video0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.lost.load() == 1; }));

    UsbPlace otherModel;
    otherModel.product = "c212";
    replug("video1", otherModel, microscopeCamera()); // another camera at the same port
    unplug("video1");
    UsbPlace otherPort;
    otherPort.port = "3";
    otherPort.serial = "X2";
    replug("video2", otherPort, microscopeCamera());  // the same model, another unit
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

namespace {

// Records the back end's warnings while alive; the watch thread writes them.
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
    mutable std::mutex mutex_; // guards lines_, written by the watch thread
    QStringList lines_;
};

UsbPlace atPort(const char* port, const char* product = "c211", const char* serial = "") {
    UsbPlace p;
    p.port = QLatin1String(port);
    p.product = QLatin1String(product);
    p.serial = QLatin1String(serial);
    return p;
}

struct MoveCase {
    const char* what;
    std::vector<UsbPlace> before; // cameras already there when the camera is lost
    std::vector<UsbPlace> after;  // cameras plugged in while it is away
    int returnsAt;                // index into `after`; -1: only its own port counts
    const char* logged;           // what the log says of the ports, or nullptr
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.what;
}

class V4l2PortMove : public V4l2Hotplug, public testing::WithParamInterface<MoveCase> {};

} // namespace

TEST_P(V4l2PortMove, TheSameCameraAloneAtAnotherPortReturnsThere) {
    const MoveCase& c = GetParam();
    BackEndLog log;
    for (std::size_t i = 0; i < c.before.size(); ++i)
        replug(QStringLiteral("video%1").arg(10 + i), c.before[i], microscopeCamera());
    ASSERT_EQ(provider->devices().size(), 1 + c.before.size());
    ASSERT_EQ(camera->open(formatOf(MEDIASUBTYPE_YUY2)), S_OK);
    ASSERT_EQ(camera->start(), S_OK);

    unplug("video0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.lost.load() == 1; }));
    camera->stop(); // as the capture source does on the loss
    // Plugged in together: sysfs shows them all before the first node appears.
    for (std::size_t i = 0; i < c.after.size(); ++i)
        sysfs.addUsbNode(QStringLiteral("video%1").arg(20 + i), "Vorn Microscope", c.after[i]);
    for (std::size_t i = 0; i < c.after.size(); ++i)
        io->plug(sysfs.devNode(QStringLiteral("video%1").arg(20 + i)).toStdString(),
                 microscopeCamera());
    // Events are handled in order: once the camera is back at its own port, every
    // earlier arrival has been judged.
    QString expected = QStringLiteral("video%1").arg(20 + c.returnsAt);
    // The doubt is told when the others arrive; the own port's return must come
    // after that, not in the same batch of folder events, where it settles first.
    if (c.logged) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.text().contains(c.logged); }))
            << qPrintable(log.text());
    }
    if (c.returnsAt < 0) {
        replug("video30", UsbPlace{}, microscopeCamera());
        expected = "video30";
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.returned.load() == 1; }));
    const SysfsNode now = std::dynamic_pointer_cast<V4l2Camera>(camera)->node();
    EXPECT_EQ(now.nodeName, expected) << c.what;
    EXPECT_EQ(notices.lost.load(), 1);

    // The same object streams from its new node, and is listed once, at its new place.
    ASSERT_EQ(camera->start(), S_OK);
    ASSERT_TRUE(io->pushFrame(now.devNode.toStdString(), std::vector<std::uint8_t>(24, 5)));
    EXPECT_EQ(next(), FrameStatus::Ok);
    int listed = 0;
    for (const auto& d : provider->devices())
        listed += d.get() == camera.get();
    EXPECT_EQ(listed, 1);
    if (c.returnsAt >= 0) {
        EXPECT_TRUE(log.text().contains(devicePathFor(now))) << "the log names the new path";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, V4l2PortMove,
    testing::Values(
        MoveCase{"alone at another port", {}, {atPort("3")}, 0, nullptr},
        MoveCase{"another unit of the model", {}, {atPort("3", "c211", "X2")}, -1, nullptr},
        MoveCase{"another model", {}, {atPort("3", "c212")}, -1, nullptr},
        MoveCase{"two at other ports", {}, {atPort("3"), atPort("4")}, -1, "ports 1-3, 1-4"},
        MoveCase{"one that was there before", {atPort("3")}, {}, -1, nullptr},
        MoveCase{"a new one beside one that was there",
                 {atPort("3")},
                 {atPort("4")},
                 -1,
                 "ports 1-3, 1-4"}),
    [](const testing::TestParamInfo<MoveCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });
