// Listing cameras: the order of the fake sysfs tree, friendly names from the
// driver, device paths with the USB ids, metadata/output nodes left out, and
// nodes without rights still shown with a warning that names the video group.
#include "platform/dshow/devices/v4l2/v4l2_provider.h"
#include "tests/support/test_support.h"
#include "tests/v4l2/fake_sysfs.h"
#include "tests/v4l2/fake_v4l2.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cerrno>

using namespace devices::v4l2;
using namespace v4l2test;

namespace {

// The whole tail shared by each path expected in this file, USB or not. The doubled backslash in
// the source is one character in the string.
const QString kTail = QStringLiteral("#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");

// The single YUYV format matters to the format counts below: a camera that can be opened is
// expected to offer two, YUYV and the RGB24 made from it. The default capabilities describe an
// ordinary capture node; tests pass others to get metadata or output nodes.
FakeCamera camera(const std::string& card,
                  std::uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) {
    FakeCamera c;
    c.card = card;
    c.deviceCaps = caps;
    c.formats = {{V4L2_PIX_FMT_YUYV, {discrete(640, 480, {30})}}};
    return c;
}

// Records warnings of the back end while alive.
class WarningLog {
public:
    // The lambda captures nothing, because Qt takes a plain function pointer, so it finds its
    // object through log_. That is why log_ is set before the handler is installed.
    WarningLog() {
        log_ = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
                // Messages that do not match are dropped, not handed to the previous handler. The
                // null check on the category comes before the comparison that reads it.
                if (type == QtWarningMsg && ctx.category &&
                    QLatin1String(ctx.category) == "capture.v4l2")
                    log_->lines << text;
            });
    }
    ~WarningLog() {
        // The old handler goes back first, so a message arriving in between cannot reach a null
        // log_.
        qInstallMessageHandler(previous_);
        log_ = nullptr;
    }
    QStringList lines;

private:
    // One pointer for the whole program, so only one WarningLog may be alive at a time.
    static inline WarningLog* log_ = nullptr;
    QtMessageHandler previous_;
};

class V4l2Enumeration : public ::testing::Test {
protected:
    V4l2Enumeration() : sysfs(testsupport::freshTempDir(QStringLiteral("v4l2-enum"))) {}

    // Each call builds a new provider over the same tree and fake driver. A test about what is
    // remembered between enumerations must keep one provider and ask it twice.
    std::shared_ptr<V4l2Provider> provider() {
        V4l2Options o;
        o.sysfsRoot = sysfs.classRoot();
        o.devRoot = sysfs.devRoot();
        o.io = io;
        return std::make_shared<V4l2Provider>(o);
    }
    // Registers the node on both sides, as an entry in the sysfs tree and as a fake driver behind
    // its device path. Both get the same name here, so a test that must tell the two sources apart
    // has to set them separately.
    void add(const QString& node, const std::string& card, const UsbPlace& place, int index = 0,
             std::uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) {
        sysfs.addUsbNode(node, QString::fromStdString(card), place, index);
        io->addNode(sysfs.devNode(node).toStdString(), camera(card, caps));
    }

    FakeSysfs sysfs;
    std::shared_ptr<FakeV4l2> io = std::make_shared<FakeV4l2>();
};

// The last member, the serial, stays empty, so addUsbNode leaves no serial file for these cameras.
UsbPlace place(const char* vendor, const char* product, int bus, const char* port, int iface = 0) {
    return {QLatin1String(vendor), QLatin1String(product), bus, QLatin1String(port), iface, {}};
}

} // namespace

// Node numbers run against the port order on purpose, and port 10 must come after
// port 2 (numbers, not text).
TEST_F(V4l2Enumeration, ScanOrdersByBusPortInterfaceAndIndexThenOtherNodes) {
    sysfs.addUsbNode("video0", "Cam A", place("046d", "0825", 1, "10"));
    sysfs.addUsbNode("video2", "Cam B", place("055f", "c211", 1, "2.1"));
    sysfs.addUsbNode("video3", "Cam B", place("055f", "c211", 1, "2.1"), 1);
    sysfs.addOtherNode("video1", "vivid");
    sysfs.addUsbNode("video4", "Cam C", place("1234", "5678", 2, "1"));
    // The 2 here is inside place(), so it is the interface number; the 1 given for video3 is
    // outside it and is the node index.
    sysfs.addUsbNode("video5", "Cam B", place("055f", "c211", 1, "2.1", 2));

    QStringList order;
    for (const SysfsNode& n : scanSysfs(sysfs.classRoot(), sysfs.devRoot()))
        order << n.nodeName;
    // On bus 1, port 2.1 comes first: interface 0 with index 0 (video2) and index 1 (video3), then
    // interface 2 (video5). Port 10 (video0) follows, then bus 2 (video4), and last the node
    // without a USB place (video1).
    EXPECT_EQ(order, (QStringList{"video2", "video3", "video5", "video0", "video4", "video1"}));
}

TEST_F(V4l2Enumeration, ScanReadsIdsPlaceAndNode) {
    // The ids are written to the tree in upper case and expected back in lower case, so the scan
    // has to convert them.
    sysfs.addUsbNode("video7", "Microscope", place("055F", "C212", 3, "1.4.2", 1));
    const auto nodes = scanSysfs(sysfs.classRoot(), sysfs.devRoot());
    ASSERT_EQ(nodes.size(), 1u);
    const SysfsNode& n = nodes[0];
    EXPECT_TRUE(n.usb);
    EXPECT_EQ(n.vendorId, "055f");
    EXPECT_EQ(n.productId, "c212");
    EXPECT_EQ(n.busNumber, 3);
    EXPECT_EQ(n.portPath, "1.4.2");
    EXPECT_EQ(n.interfaceNumber, 1);
    EXPECT_EQ(n.sysfsName, "Microscope");
    EXPECT_EQ(n.devNode, sysfs.devNode("video7"));
}

TEST(V4l2DevicePath, FormsOfThePath) {
    struct Case {
        SysfsNode node;
        QString expected;
    };
    SysfsNode usb;
    usb.nodeName = "video0";
    usb.usb = true;
    usb.vendorId = "055f";
    usb.productId = "c211";
    usb.busNumber = 1;
    usb.portPath = "2.1";
    usb.interfaceNumber = 0;
    SysfsNode second = usb;
    // The index shows in the path only when it is set: 2 adds "&2", while the default index of the
    // first case adds nothing.
    second.index = 2;
    SysfsNode iface = usb;
    // Chosen to show that the interface is written as two lower-case hex digits: 11 becomes
    // "mi_0b".
    iface.interfaceNumber = 0x0b;
    SysfsNode noIface = usb;
    // With -1 as the interface number the whole "&mi_" part is left out.
    noIface.interfaceNumber = -1;
    SysfsNode other;
    other.nodeName = "video9";
    const Case cases[] = {
        {usb, "\\\\?\\usb#vid_055f&pid_c211&mi_00#1-2.1" + kTail},
        {second, "\\\\?\\usb#vid_055f&pid_c211&mi_00#1-2.1&2" + kTail},
        {iface, "\\\\?\\usb#vid_055f&pid_c211&mi_0b#1-2.1" + kTail},
        {noIface, "\\\\?\\usb#vid_055f&pid_c211#1-2.1" + kTail},
        {other, "\\\\?\\v4l2#video9" + kTail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devicePathFor(c.node), c.expected);
}

TEST_F(V4l2Enumeration, ProviderListsCaptureNodesWithDriverNamesAndPaths) {
    add("video0", "USB2.0 Camera", place("046D", "0825", 1, "4"));
    add("video1", "USB2.0 Camera", place("046D", "0825", 1, "4"), 1,
        V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING); // UVC metadata node
    add("video2", "Vorn Microscope", place("055f", "c211", 1, "2"));
    add("video3", "Vorn Microscope", place("055f", "c211", 1, "2"), 1,
        V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING);
    add("video6", "Output only", place("1111", "2222", 1, "3"), 0,
        V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING);
    // Sysfs says "vivid" and the driver says "Virtual Camera"; the expected list holds the
    // driver's name.
    sysfs.addOtherNode("video5", "vivid");
    io->addNode(sysfs.devNode("video5").toStdString(), camera("Virtual Camera"));

    const auto devices = provider()->devices();
    QStringList names, paths;
    for (const auto& d : devices) {
        names << d->friendlyName();
        paths << d->devicePath();
    }
    // Port 2 comes before port 4, so the microscope leads although its node number is higher. The
    // two metadata nodes and the output node on port 3 are gone.
    EXPECT_EQ(names, (QStringList{"Vorn Microscope", "USB2.0 Camera", "Virtual Camera"}));
    EXPECT_EQ(paths, (QStringList{"\\\\?\\usb#vid_055f&pid_c211&mi_00#1-2" + kTail,
                                  "\\\\?\\usb#vid_046d&pid_0825&mi_00#1-4" + kTail,
                                  "\\\\?\\v4l2#video5" + kTail}));
    EXPECT_FALSE(paths[2].contains("vid_"));
    EXPECT_FALSE(paths[2].contains("pid_"));
    for (const auto& d : devices) {
        EXPECT_TRUE(d->isPresent());
        EXPECT_EQ(d->category(), CLSID_VideoInputDeviceCategory);
        // Its one YUYV format, then RGB24 of the same size made from it.
        ASSERT_EQ(d->formats().size(), 2u);
        EXPECT_EQ(d->formats()[1].subtype, MEDIASUBTYPE_RGB24);
    }
    // The device objects are still held here, so closing cannot be left to their destruction.
    EXPECT_EQ(io->openNodeDescriptors(), 0) << "probing must close what it opened";
}

TEST_F(V4l2Enumeration, SameCameraObjectAcrossEnumerations) {
    add("video0", "Vorn Microscope", place("055f", "c211", 1, "2"));
    // The local variable hides the method of the same name already in its own initializer, hence
    // this->.
    auto provider = this->provider();
    const auto first = provider->devices();
    const auto second = provider->devices();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // The first list still holds its object, so an equal address cannot come from memory that was
    // freed and used again.
    EXPECT_EQ(first[0].get(), second[0].get());
}

TEST_F(V4l2Enumeration, NodeWithoutRightsIsListedFromSysfsAndExplained) {
    add("video0", "Vorn Microscope", place("055f", "c211", 1, "2"));
    add("video1", "Vorn Microscope", place("055f", "c211", 1, "2"), 1);
    add("video4", "Hidden", place("1234", "0001", 1, "5"));
    for (const char* node : {"video0", "video1", "video4"}) {
        // This card name can't be read while opening fails. It turns up as the friendly name only
        // after the error is lifted further down.
        FakeCamera denied = camera("unused");
        denied.openError = -EACCES;
        io->addNode(sysfs.devNode(node).toStdString(), denied);
    }
    sysfs.hideName("video4"); // nothing at all can be learnt about it

    WarningLog log;
    auto provider = this->provider();
    const auto devices = provider->devices();
    // All three nodes are tried and warned about, though only video0 is listed: video1 is a
    // further node of the same camera, and video4 has no name left in sysfs.
    EXPECT_EQ(log.lines.count(), 3) << "one warning per node that cannot be opened";
    ASSERT_EQ(devices.size(), 1u) << "only the first node of the camera, from sysfs";
    EXPECT_EQ(devices[0]->friendlyName(), "Vorn Microscope");
    EXPECT_TRUE(devices[0]->devicePath().contains("vid_055f&pid_c211"));
    EXPECT_TRUE(devices[0]->formats().empty());
    // The format list is empty, yet opening with a format made by hand must report the missing
    // rights and not a bad format.
    EXPECT_EQ(devices[0]->open(devices::makeFormat(MEDIASUBTYPE_YUY2, 640, 480, 30)),
              E_ACCESSDENIED);

    const QString node = sysfs.devNode("video0");
    // All three parts have to stand in one and the same warning, so that the line is useful by
    // itself.
    const bool explained = std::any_of(log.lines.begin(), log.lines.end(), [&](const QString& l) {
        return l.contains(node) && l.contains("Permission denied") && l.contains("'video' group");
    });
    EXPECT_TRUE(explained) << log.lines.join('\n').toStdString();
    const auto warnings = log.lines.count();
    provider->devices();
    EXPECT_EQ(log.lines.count(), warnings) << "not again each time the list is made";

    // Rights given (the user joined the group and started again): the camera is
    // queried properly and offers its formats.
    io->setOpenError(node.toStdString(), 0);
    // The same provider is asked again, so an earlier refusal must not be remembered as final.
    // video1 is still denied, and the list must stay at one device.
    const auto later = provider->devices();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]->friendlyName(), "unused") << "the driver's name now";
    EXPECT_EQ(later[0]->formats().size(), 2u) << "its format and RGB24 made from it";
    // The path must not change with the rights, so that a path stored earlier still finds the
    // camera.
    EXPECT_EQ(later[0]->devicePath(), devices[0]->devicePath());
}

TEST_F(V4l2Enumeration, EmptyOrMissingSysfsGivesNoDevices) {
    // Here the class folder exists but has no entries; the second half points at a folder that
    // does not exist.
    EXPECT_TRUE(provider()->devices().empty());
    V4l2Options o;
    o.sysfsRoot = sysfs.classRoot() + "/does-not-exist";
    o.devRoot = sysfs.devRoot();
    o.io = io;
    EXPECT_TRUE(V4l2Provider(o).devices().empty());
}
