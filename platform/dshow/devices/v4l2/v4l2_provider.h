// The V4L2 device provider: lists the capture nodes of sysfs in a stable order
// (each camera object kept while its device path is present) and watches the
// device folder so that an unplugged camera is reported lost and, when the same
// camera returns at the same USB port, or alone at another port, returned.
#pragma once

#include "platform/dshow/devices/v4l2/v4l2_camera.h"

#include <QSet>
#include <QStringList>

#include <map>
#include <thread>

namespace devices::v4l2 {

struct V4l2Options {
    QString sysfsRoot = QStringLiteral("/sys/class/video4linux");
    QString devRoot = QStringLiteral("/dev");
    std::shared_ptr<V4l2Io> io; // null: the kernel
    StallPolicy stall;          // how a stalled stream is restarted and when it is given up
};

class V4l2Provider final : public DeviceProvider {
public:
    explicit V4l2Provider(V4l2Options options = {});
    ~V4l2Provider() override;

    // GUI thread. Scans sysfs, queries each new capture node and starts the
    // hot-plug watch once a camera has been seen.
    std::vector<std::shared_ptr<CaptureDevice>> devices() override;

    // Whether the device folder is being watched (tests).
    bool watching() const;

private:
    struct Probe {
        bool listed = false;
        CameraInfo info;
    };
    Probe probeNode(const SysfsNode& node);
    // What is known of a lost camera: the USB locations that held a camera when
    // the loss was seen, and the candidates last logged as ambiguous.
    struct Loss {
        QSet<QString> before;
        QStringList logged;
    };
    void rememberLossLocked(const std::shared_ptr<V4l2Camera>& camera, const QSet<QString>& before);
    // Lost cameras found alone at another port in `nodes`: filed under the new
    // location's device path, so the listing finds them; the caller marks them
    // returned once their node opens.
    std::vector<std::pair<std::shared_ptr<V4l2Camera>, SysfsNode>>
    findMovesLocked(const std::vector<SysfsNode>& nodes);
    void startWatchLocked();
    void watchLoop();
    void handleFolderEvents(const std::vector<FolderEvent>& events);
    void findReturns();

    const V4l2Options options_;
    const std::shared_ptr<V4l2Io> io_;

    // Guards cameras_, warned_, occupied_, losses_, the watch descriptors and
    // watchTried_/watcher_ (devices() on the GUI thread, the watch on its own).
    mutable std::mutex mutex_;
    // By device path of the place each camera is at now (a moved camera is filed
    // under its new place and keeps its first device path).
    std::map<QString, std::shared_ptr<V4l2Camera>> cameras_;
    QSet<QString> warned_;   // nodes whose failure was logged
    QSet<QString> occupied_; // USB locations of the last scan
    std::map<std::shared_ptr<V4l2Camera>, Loss> losses_;
    int watchFd_ = -1;
    int stopFd_ = -1;
    bool watchTried_ = false;
    std::thread watcher_;
};

} // namespace devices::v4l2
