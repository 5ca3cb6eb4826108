// The kernel side of the seam, on what this machine has (no video devices): open
// and ioctl failures as negative errno, mmap of a file, the wake-up event and the
// folder watch with real inotify; and a provider on the real kernel ignoring
// "nodes" that are not video devices.
#include "platform/dshow/devices/v4l2/v4l2_provider.h"
#include "tests/support/test_support.h"
#include "tests/v4l2/fake_sysfs.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>

using namespace devices::v4l2;

namespace {

int pollOne(V4l2Io& io, int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return io.poll(&p, 1, timeoutMs);
}

bool hasEvent(const std::vector<FolderEvent>& events, FolderEvent::Kind kind, const char* name) {
    for (const FolderEvent& e : events)
        if (e.kind == kind && e.name == name)
            return true;
    return false;
}

// Waits (poll with a deadline, no sleeping) until the watch reports `name` as `kind`.
bool watchSees(V4l2Io& io, int watch, FolderEvent::Kind kind, const char* name) {
    for (int i = 0; i < 50; ++i) {
        if (pollOne(io, watch, 5000) <= 0)
            return false;
        if (hasEvent(io.readFolderEvents(watch), kind, name))
            return true;
    }
    return false;
}

} // namespace

TEST(V4l2KernelIo, FailuresComeBackAsNegativeErrno) {
    auto io = kernelIo();
    EXPECT_EQ(io->open("/nonexistent-folder/video0", O_RDWR), -ENOENT);
    const QString file = testsupport::freshTempDir("v4l2-kernel") + "/not-a-camera";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const int fd = io->open(file.toStdString(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    v4l2_capability cap{};
    EXPECT_EQ(io->ioctl(fd, VIDIOC_QUERYCAP, &cap), -ENOTTY);
    int err = 0;
    void* p = io->mmap(4096, fd, 0, &err);
    ASSERT_NE(p, nullptr) << err;
    EXPECT_EQ(static_cast<const char*>(p)[100], 'x');
    EXPECT_EQ(io->munmap(p, 4096), 0);
    EXPECT_EQ(io->mmap(4096, -1, 0, &err), nullptr);
    EXPECT_EQ(err, -EBADF);
    EXPECT_EQ(io->close(fd), 0);
    EXPECT_EQ(io->close(fd), -EBADF);
}

TEST(V4l2KernelIo, WakeUpEventIsReadableUntilDrained) {
    auto io = kernelIo();
    const int e = io->makeEvent();
    ASSERT_GE(e, 0);
    EXPECT_EQ(pollOne(*io, e, 0), 0);
    io->signalEvent(e);
    io->signalEvent(e);
    EXPECT_EQ(pollOne(*io, e, 0), 1);
    io->drainEvent(e);
    EXPECT_EQ(pollOne(*io, e, 0), 0);
    io->close(e);
}

TEST(V4l2KernelIo, FolderWatchReportsNodesComingGoingAndChanging) {
    auto io = kernelIo();
    const QString dir = testsupport::freshTempDir("v4l2-watch");
    const int watch = io->watchFolder(dir.toStdString());
    ASSERT_GE(watch, 0);
    QFile node(dir + "/video7");
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    EXPECT_TRUE(watchSees(*io, watch, FolderEvent::Kind::Added, "video7"));
    ASSERT_TRUE(node.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_TRUE(watchSees(*io, watch, FolderEvent::Kind::Changed, "video7"));
    ASSERT_TRUE(node.remove());
    EXPECT_TRUE(watchSees(*io, watch, FolderEvent::Kind::Removed, "video7"));
    EXPECT_TRUE(io->readFolderEvents(watch).empty());
    io->close(watch);
    EXPECT_LT(io->watchFolder("/nonexistent-folder"), 0);
}

// A sysfs entry whose node is a plain file (or missing) is no camera.
TEST(V4l2KernelIo, ProviderOnTheKernelSkipsNodesThatAreNotVideoDevices) {
    v4l2test::FakeSysfs sysfs(testsupport::freshTempDir("v4l2-kernel-provider"));
    sysfs.addUsbNode("video0", "Plain file", v4l2test::UsbPlace{});
    sysfs.addUsbNode("video1", "Missing node", v4l2test::UsbPlace{}, 1);
    QFile plain(sysfs.devNode("video0"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    V4l2Options o;
    o.sysfsRoot = sysfs.classRoot();
    o.devRoot = sysfs.devRoot();
    V4l2Provider provider(o);
    EXPECT_TRUE(provider.devices().empty());
    EXPECT_FALSE(provider.watching()) << "nothing to watch for";
}
