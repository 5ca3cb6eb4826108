// The rule that takes a camera at another USB port for the lost one, as a table:
// only one camera with the same ids (and serial number) at another port, new
// since the loss, while its own port has no camera.
#include "platform/dshow/devices/v4l2/port_move.h"

#include <gtest/gtest.h>

using namespace devices::v4l2;

namespace {

// Builds a node by hand, so that the rule can run without a sysfs tree. Vendor id, bus 1 and
// interface 0 are fixed; the cases differ in name, port, product, serial number and index. Bus and
// port together make the place names used further down: bus 1 and port "3" read "1-3".
SysfsNode usbNode(const char* name, const char* port, const char* product = "c211",
                  const char* serial = "", int index = 0) {
    SysfsNode n;
    n.nodeName = QLatin1String(name);
    n.devNode = QStringLiteral("/dev/") + n.nodeName;
    n.usb = true;
    n.vendorId = QStringLiteral("055f");
    n.productId = QLatin1String(product);
    n.busNumber = 1;
    n.portPath = QLatin1String(port);
    n.interfaceNumber = 0;
    n.serial = QLatin1String(serial);
    n.index = index;
    return n;
}

// One row of the table. `before` holds the places that had a camera before the loss. `node` is
// null unless a move is expected, and `candidates` is empty unless the answer is Ambiguous.
struct Case {
    const char* what;
    SysfsNode lost;
    std::vector<SysfsNode> now;
    QSet<QString> before;
    PortMove::Kind kind;
    const char* node;       // Moved: the node's name
    QStringList candidates; // Ambiguous
};

TEST(V4l2PortMoveRule, TableOfCases) {
    const SysfsNode home = usbNode("video0", "2");
    const SysfsNode withSerial = usbNode("video0", "2", "c211", "A1");
    // The row with a camera at 1-3 from before and a new one at 1-4 expects Ambiguous with both
    // places, not a move to 1-4: the older one still counts as a rival. Two nodes at the same
    // port, index 0 and 1, count as one camera.
    const Case cases[] = {
        {"alone at another port",
         home,
         {usbNode("video2", "3")},
         {},
         PortMove::Kind::Moved,
         "video2",
         {}},
        {"with its serial number",
         withSerial,
         {usbNode("video2", "3", "c211", "A1")},
         {},
         PortMove::Kind::Moved,
         "video2",
         {}},
        {"another serial number",
         withSerial,
         {usbNode("video2", "3", "c211", "B2")},
         {},
         PortMove::Kind::None,
         nullptr,
         {}},
        {"a serial number where it had none",
         home,
         {usbNode("video2", "3", "c211", "B2")},
         {},
         PortMove::Kind::None,
         nullptr,
         {}},
        {"another model",
         home,
         {usbNode("video2", "3", "c212")},
         {},
         PortMove::Kind::None,
         nullptr,
         {}},
        {"its own port holds another camera",
         home,
         {usbNode("video1", "2", "c212"), usbNode("video2", "3")},
         {},
         PortMove::Kind::None,
         nullptr,
         {}},
        {"the capture node, not the metadata node",
         home,
         {usbNode("video2", "3"), usbNode("video3", "3", "c211", "", 1)},
         {},
         PortMove::Kind::Moved,
         "video2",
         {}},
        {"there before the loss",
         home,
         {usbNode("video2", "3")},
         {QStringLiteral("1-3")},
         PortMove::Kind::None,
         nullptr,
         {}},
        {"two new ones",
         home,
         {usbNode("video2", "3"), usbNode("video4", "4")},
         {},
         PortMove::Kind::Ambiguous,
         nullptr,
         {"1-3", "1-4"}},
        {"a new one beside one there before",
         home,
         {usbNode("video2", "3"), usbNode("video4", "4")},
         {QStringLiteral("1-3")},
         PortMove::Kind::Ambiguous,
         nullptr,
         {"1-3", "1-4"}},
        {"nothing", home, {}, {}, PortMove::Kind::None, nullptr, {}},
    };
    for (const Case& c : cases) {
        const PortMove m = findPortMove(c.lost, c.now, c.before);
        EXPECT_EQ(m.kind, c.kind) << c.what;
        // A row without a node name leaves m.node unchecked.
        if (c.node) {
            EXPECT_EQ(m.node.nodeName, QLatin1String(c.node)) << c.what;
        }
        // Compared in each row, so None and Moved must come back with an empty list. The
        // comparison also heeds order: 1-3 stands before 1-4.
        EXPECT_EQ(m.candidates, c.candidates) << c.what;
    }
}

} // namespace
