// Reads /sys/class/video4linux (or a test tree shaped like it). A node's "device"
// link leads to its USB interface; the USB device above it carries idVendor,
// idProduct, busnum and devpath.
#include "platform/dshow/devices/v4l2/sysfs_scan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace devices::v4l2 {

namespace {

// Ends the climb in findUsbParent for devices that have no USB parent.
constexpr int kMaxLevelsUp = 8;

// A missing file and an empty attribute both give an empty string, so callers can't tell them
// apart. Trimming removes the newline sysfs puts after a value.
QString readAttribute(const QString& dir, const char* name) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

// An empty string fails the match, which is how findUsbParent passes over directories that have no
// id attributes.
bool isHexId(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{4}$"));
    return re.match(s).hasMatch();
}

// The device node's name from the uevent file (DEVNAME=video0), else the entry name.
QString devName(const QString& entryDir, const QString& entryName) {
    QFile f(entryDir + QStringLiteral("/uevent"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("DEVNAME="))
                return QString::fromUtf8(line.mid(8)).trimmed();
    }
    return entryName;
}

// Climbs from the node's device directory towards the root until a directory has both USB ids. The
// link is resolved first, because the parents of the unresolved path would be those of the class
// entry, not of the hardware. A missing link resolves to an empty path, and the node stays
// non-USB.
void findUsbParent(SysfsNode& node, const QString& entryDir) {
    QString dir = QFileInfo(entryDir + QStringLiteral("/device")).canonicalFilePath();
    for (int level = 0; level < kMaxLevelsUp && !dir.isEmpty() && dir != QLatin1String("/");
         ++level) {
        // The nearest directory with a number wins. The attribute is hexadecimal: "0a" is
        // interface 10.
        if (node.interfaceNumber < 0) {
            bool ok = false;
            const int iface = readAttribute(dir, "bInterfaceNumber").toInt(&ok, 16);
            if (ok)
                node.interfaceNumber = iface;
        }
        const QString vendor = readAttribute(dir, "idVendor");
        const QString product = readAttribute(dir, "idProduct");
        if (isHexId(vendor) && isHexId(product)) {
            bool ok = false;
            node.busNumber = readAttribute(dir, "busnum").toInt(&ok);
            node.portPath = readAttribute(dir, "devpath");
            // usb is set only once bus and port path are known, so every node marked as USB has a
            // usable usbLocation(). Without them the node is treated like one that is not on USB.
            if (!ok || node.portPath.isEmpty())
                return;
            node.usb = true;
            node.serial = readAttribute(dir, "serial");
            node.vendorId = vendor.toLower();
            node.productId = product.toLower();
            return;
        }
        dir = QFileInfo(dir).path();
    }
}

// Makes ports compare as numbers: "1.10" becomes {1, 10} and sorts after "1.2", which a string
// comparison would reverse. A hub port "2" comes before "2.1" behind it.
std::vector<int> portNumbers(const QString& portPath) {
    std::vector<int> ports;
    for (const QString& p : portPath.split(QLatin1Char('.')))
        ports.push_back(p.toInt());
    return ports;
}

} // namespace

QString SysfsNode::usbLocation() const {
    return QString::number(busNumber) + QLatin1Char('-') + portPath;
}

std::vector<SysfsNode> scanSysfs(const QString& sysfsRoot, const QString& devRoot) {
    // Only names of the form video plus digits are taken; other entries in the directory are
    // skipped.
    static const QRegularExpression videoName(QStringLiteral("^video(\\d+)$"));
    std::vector<SysfsNode> nodes;
    const QDir root(sysfsRoot);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const auto m = videoName.match(name);
        if (!m.hasMatch())
            continue;
        const QString dir = root.filePath(name);
        SysfsNode node;
        node.nodeName = name;
        node.nodeNumber = m.captured(1).toInt();
        node.devNode = devRoot + QLatin1Char('/') + devName(dir, name);
        node.sysfsName = readAttribute(dir, "name");
        node.index = readAttribute(dir, "index").toInt();
        // Has to run before the sort, which orders by the USB fields filled in here.
        findUsbParent(node, dir);
        nodes.push_back(std::move(node));
    }
    // USB nodes come first, by where they are plugged in, so their order doesn't depend on the
    // numbers the kernel handed out. The node number only breaks ties there, but is the whole key
    // for the others, compared as a number so that video10 follows video2.
    std::sort(nodes.begin(), nodes.end(), [](const SysfsNode& a, const SysfsNode& b) {
        if (a.usb != b.usb)
            return a.usb;
        if (!a.usb)
            return a.nodeNumber < b.nodeNumber;
        return std::tuple(a.busNumber, portNumbers(a.portPath), a.interfaceNumber, a.index,
                          a.nodeNumber) < std::tuple(b.busNumber, portNumbers(b.portPath),
                                                     b.interfaceNumber, b.index, b.nodeNumber);
    });
    return nodes;
}

// For a USB node the path is built from ids and location, not from the video number, so it
// survives renumbering while the camera keeps its port. Other nodes have just their name, and
// their path changes with it.
QString devicePathFor(const SysfsNode& node) {
    static const QString kTail = QStringLiteral("#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
    if (!node.usb)
        return QStringLiteral("\\\\?\\v4l2#") + node.nodeName + kTail;
    QString path = QStringLiteral("\\\\?\\usb#vid_") + node.vendorId + QStringLiteral("&pid_") +
                   node.productId;
    // The part is left out when the interface is unknown; otherwise it is two hexadecimal digits,
    // so interface 10 gives "&mi_0a".
    if (node.interfaceNumber >= 0)
        path += QStringLiteral("&mi_%1").arg(node.interfaceNumber, 2, 16, QLatin1Char('0'));
    path += QLatin1Char('#') + node.usbLocation();
    // Index 0 adds nothing, so the first node of an interface keeps the plain path and a node with
    // index 2 ends its location in "&2".
    if (node.index > 0)
        path += QLatin1Char('&') + QString::number(node.index);
    return path + kTail;
}

// A USB node never equals one that is not on USB. Two nodes off USB have no location to compare,
// so node name and driver name decide.
bool sameCamera(const SysfsNode& a, const SysfsNode& b) {
    if (!a.usb || !b.usb)
        return !a.usb && !b.usb && a.nodeName == b.nodeName && a.sysfsName == b.sysfsName;
    // The serial number takes no part: another unit of the same model at the same port counts as
    // the same camera. findPortMove, which looks at other ports, does compare serials.
    return a.vendorId == b.vendorId && a.productId == b.productId && a.busNumber == b.busNumber &&
           a.portPath == b.portPath && a.interfaceNumber == b.interfaceNumber && a.index == b.index;
}

} // namespace devices::v4l2
