// Builds the fake sysfs tree with real folders, files and symbolic links.
#include "tests/v4l2/fake_sysfs.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace v4l2test {

FakeSysfs::FakeSysfs(const QString& root) : root_(root) {
    QDir().mkpath(classRoot());
    QDir().mkpath(devRoot());
    QDir().mkpath(root_ + QStringLiteral("/devices/platform"));
}

// Creates missing folders and replaces an old value, so an attribute may be written repeatedly.
// The newline is added here; callers pass the bare value.
void FakeSysfs::writeAttribute(const QString& dir, const QString& name, const QString& value) {
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the fake sysfs tree");
    f.write((value + QLatin1Char('\n')).toUtf8());
}

void FakeSysfs::addUsbNode(const QString& node, const QString& name, const UsbPlace& place,
                           int index) {
    // Bus 1 with port 2.1 gives "1-2.1", the device folder usb1/1-2.1 and, for interface 0, the
    // folder 1-2.1:1.0 inside it. Nodes added with the same place therefore share these folders.
    const QString location = QString::number(place.bus) + QLatin1Char('-') + place.port;
    const QString usbDevice =
        root_ + QStringLiteral("/devices/pci0000:00/usb%1/%2").arg(place.bus).arg(location);
    writeAttribute(usbDevice, QStringLiteral("idVendor"), place.vendor);
    writeAttribute(usbDevice, QStringLiteral("idProduct"), place.product);
    writeAttribute(usbDevice, QStringLiteral("busnum"), QString::number(place.bus));
    writeAttribute(usbDevice, QStringLiteral("devpath"), place.port);
    // Because the device folder is shared, a serial left by an earlier call has to be deleted when
    // this one has none.
    if (!place.serial.isEmpty())
        writeAttribute(usbDevice, QStringLiteral("serial"), place.serial);
    else
        QFile::remove(usbDevice + QStringLiteral("/serial"));
    const QString iface = usbDevice + QStringLiteral("/%1:1.%2").arg(location).arg(place.interface);
    writeAttribute(iface, QStringLiteral("bInterfaceNumber"),
                   QStringLiteral("%1").arg(place.interface, 2, 16, QLatin1Char('0')));
    const QString entry = iface + QStringLiteral("/video4linux/") + node;
    writeAttribute(entry, QStringLiteral("name"), name);
    writeAttribute(entry, QStringLiteral("index"), QString::number(index));
    writeAttribute(entry, QStringLiteral("uevent"),
                   QStringLiteral("MAJOR=81\nMINOR=0\nDEVNAME=%1").arg(node));
    // QFile::link does not overwrite. When the node is added again at the same place, the call
    // fails and the old link, with the same target, stays.
    QFile::link(iface, entry + QStringLiteral("/device"));
    // Dropping the old class link lets a node name be added again at another place.
    QFile::remove(classRoot() + QLatin1Char('/') + node);
    if (!QFile::link(entry, classRoot() + QLatin1Char('/') + node))
        throw std::runtime_error("cannot link the fake class entry");
}

// No USB attributes are written on this branch of the tree. The class link is not removed first,
// so adding the same node twice throws.
void FakeSysfs::addOtherNode(const QString& node, const QString& name) {
    const QString dev = root_ + QStringLiteral("/devices/platform/vivid.0");
    QDir().mkpath(dev);
    const QString entry = dev + QStringLiteral("/video4linux/") + node;
    writeAttribute(entry, QStringLiteral("name"), name);
    writeAttribute(entry, QStringLiteral("index"), QStringLiteral("0"));
    QFile::link(dev, entry + QStringLiteral("/device"));
    if (!QFile::link(entry, classRoot() + QLatin1Char('/') + node))
        throw std::runtime_error("cannot link the fake class entry");
}

void FakeSysfs::removeNode(const QString& node) {
    const QString link = classRoot() + QLatin1Char('/') + node;
    // The target has to be read while the link still exists.
    const QString target = QFile::symLinkTarget(link);
    QFile::remove(link);
    // The test matters for an unknown node, since a QDir made from an empty path means the current
    // folder. The removal deletes the "device" link without following it, so the interface folder
    // survives.
    if (!target.isEmpty())
        QDir(target).removeRecursively();
}

// The path runs through the class link, so the file goes from the real entry folder; the node
// itself stays in the tree.
void FakeSysfs::hideName(const QString& node) {
    QFile::remove(classRoot() + QLatin1Char('/') + node + QStringLiteral("/name"));
}

} // namespace v4l2test
