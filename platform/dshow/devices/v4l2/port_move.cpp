// The rule that takes a camera at another USB port for the one that was lost.
#include "platform/dshow/devices/v4l2/port_move.h"

namespace devices::v4l2 {

namespace {

bool sameModelAndUnit(const SysfsNode& a, const SysfsNode& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId && a.serial == b.serial &&
           a.interfaceNumber == b.interfaceNumber && a.index == b.index;
}

} // namespace

PortMove findPortMove(const SysfsNode& lost, const std::vector<SysfsNode>& nodes,
                      const QSet<QString>& before) {
    PortMove move;
    if (!lost.usb)
        return move;
    const QString home = lost.usbLocation();
    std::vector<const SysfsNode*> matches;
    for (const SysfsNode& n : nodes) {
        if (!n.usb)
            continue;
        if (n.usbLocation() == home)
            return move; // a camera sits at its own port: only a return there counts
        if (sameModelAndUnit(lost, n))
            matches.push_back(&n);
    }
    if (matches.size() > 1) {
        move.kind = PortMove::Kind::Ambiguous;
        for (const SysfsNode* n : matches)
            move.candidates << n->usbLocation();
        return move;
    }
    if (matches.size() == 1 && !before.contains(matches.front()->usbLocation())) {
        move.kind = PortMove::Kind::Moved;
        move.node = *matches.front();
    }
    return move;
}

QSet<QString> usbLocations(const std::vector<SysfsNode>& nodes) {
    QSet<QString> locations;
    for (const SysfsNode& n : nodes)
        if (n.usb)
            locations.insert(n.usbLocation());
    return locations;
}

} // namespace devices::v4l2
