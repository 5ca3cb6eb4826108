// The V4L2 device provider: lists the capture nodes of sysfs in a stable order
// (each camera object kept while its device path is present) and watches the
// device folder so that an unplugged camera is reported lost and, when the same
// camera returns at the same USB port, returned.
#pragma once

#include "platform/dshow/devices/v4l2/v4l2_camera.h"

#include <QSet>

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
    void startWatchLocked();
    void watchLoop();
    void handleFolderEvents(const std::vector<FolderEvent>& events);

    const V4l2Options options_;
    const std::shared_ptr<V4l2Io> io_;

    mutable std::mutex mutex_;
    std::map<QString, std::shared_ptr<V4l2Camera>> cameras_; // by device path
    QSet<QString> warned_;                                   // nodes whose failure was logged
    int watchFd_ = -1;
    int stopFd_ = -1;
    bool watchTried_ = false;
    std::thread watcher_;
};

} // namespace devices::v4l2
