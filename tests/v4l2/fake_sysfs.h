// A folder shaped like /sys: class/video4linux entries whose "device" links lead
// to USB interfaces under devices/, with the attributes the scanner reads.
#pragma once

#include <QString>

namespace v4l2test {

struct UsbPlace {
    QString vendor = QStringLiteral("055f"); // as sysfs writes it
    QString product = QStringLiteral("c211");
    int bus = 1;
    QString port = QStringLiteral("2"); // devpath, e.g. "2.1"
    int interface = 0;
    QString serial; // empty: the device has no serial number attribute
};

class FakeSysfs {
public:
    explicit FakeSysfs(const QString& root);

    QString classRoot() const { return root_ + QStringLiteral("/class/video4linux"); }
    // Where the device nodes are said to be (the fake kernel answers for them).
    QString devRoot() const { return root_ + QStringLiteral("/dev"); }
    QString devNode(const QString& node) const { return devRoot() + QLatin1Char('/') + node; }

    void addUsbNode(const QString& node, const QString& name, const UsbPlace& place, int index = 0);
    void addOtherNode(const QString& node, const QString& name);
    // The entry disappears (the USB device stays described; only the class entry goes).
    void removeNode(const QString& node);
    // The name attribute becomes unreadable.
    void hideName(const QString& node);

private:
    void writeAttribute(const QString& dir, const QString& name, const QString& value);
    QString root_;
};

} // namespace v4l2test
