// Where each video node sits: its sysfs entry, its /dev node and, for USB
// cameras, vendor and product ids, bus, port path and interface. Gives the stable
// order of the device list and the device path the program recognises cameras by.
#pragma once

#include <QString>

#include <vector>

namespace devices::v4l2 {

struct SysfsNode {
    QString nodeName;  // "video0"
    QString devNode;   // "/dev/video0"
    QString sysfsName; // the driver's name attribute (empty when unreadable)
    int index = 0;     // the node's index on its device (a UVC metadata node has 1)
    int nodeNumber = 0;
    bool usb = false;
    QString vendorId; // lower-case hexadecimal, 4 digits
    QString productId;
    int busNumber = 0;
    QString portPath;         // "2.1": the ports from the root hub down
    QString serial;           // the USB device's serial number (empty: it has none)
    int interfaceNumber = -1; // -1: not known

    // "1-2.1", the USB device's own name on its bus.
    QString usbLocation() const;
};

// The video4linux entries under sysfsRoot, sorted: USB nodes by bus, port path,
// interface and node index, then the others by node number. devRoot is where
// their device nodes live.
std::vector<SysfsNode> scanSysfs(const QString& sysfsRoot, const QString& devRoot);

// The device path the node is listed with:
//   \\?\usb#vid_055f&pid_c211&mi_00#1-2.1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
// A second capture node of the same interface gets "&<index>" after the location;
// a node not on USB gets \\?\v4l2#video3#{...}\global, without vendor or product.
QString devicePathFor(const SysfsNode& node);

// Whether a and b are the same place and the same camera model (what tells a
// returning camera from a different one).
bool sameCamera(const SysfsNode& a, const SysfsNode& b);

} // namespace devices::v4l2
