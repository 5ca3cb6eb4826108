// The same camera at another USB port: whether a camera lost at one port has come
// back at another, told from the nodes sysfs lists now and the ports that held a
// camera when the loss was seen. Two such cameras are never told apart by guessing.
#pragma once

#include "platform/dshow/devices/v4l2/sysfs_scan.h"

#include <QSet>
#include <QStringList>

namespace devices::v4l2 {

struct PortMove {
    enum class Kind {
        None,      // not back elsewhere (or its own port is taken: only a return there counts)
        Moved,     // back at `node`, at another port
        Ambiguous, // more than one camera with its ids at other ports: wait for its own port
    };
    Kind kind = Kind::None;
    SysfsNode node;         // Moved: the node to open
    QStringList candidates; // Ambiguous: the USB locations ("1-3") of those cameras
};

// `lost` is where the camera was; `nodes` what sysfs lists now; `before` the USB
// locations of the cameras present when the loss was seen. A node is the camera
// back at another port when its own port has no camera, the node has the same
// vendor and product ids, the same serial number (or none on both), the same
// interface and node index, sits at another location, and is the only such node
// there; a node whose location already held a camera before the loss was another
// camera all along.
PortMove findPortMove(const SysfsNode& lost, const std::vector<SysfsNode>& nodes,
                      const QSet<QString>& before);

// The USB locations of the nodes (the set `before` is made of).
QSet<QString> usbLocations(const std::vector<SysfsNode>& nodes);

} // namespace devices::v4l2
