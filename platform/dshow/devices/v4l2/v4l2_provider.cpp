// Enumeration and hot-plug of V4L2 cameras. The watch thread sleeps in poll() on
// the folder watch and a stop event; it never polls the file system on a timer.
#include "platform/dshow/devices/v4l2/v4l2_provider.h"

#include "platform/dshow/devices/v4l2/port_move.h"
#include "platform/dshow/devices/v4l2/rgb_emulation.h"
#include "platform/dshow/devices/v4l2/v4l2_log.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace devices::v4l2 {

namespace {

bool isVideoNodeName(const std::string& name) {
    if (name.size() <= 5 || name.compare(0, 5, "video") != 0)
        return false;
    for (std::size_t i = 5; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

QString cardName(const v4l2_capability& cap) {
    const auto* card = reinterpret_cast<const char*>(cap.card);
    return QString::fromUtf8(card, int(strnlen(card, sizeof cap.card)));
}

} // namespace

V4l2Provider::V4l2Provider(V4l2Options options)
    : options_(std::move(options)), io_(options_.io ? options_.io : kernelIo()) {}

V4l2Provider::~V4l2Provider() {
    {
        std::lock_guard lock(mutex_);
        if (stopFd_ >= 0)
            io_->signalEvent(stopFd_);
    }
    if (watcher_.joinable())
        watcher_.join();
    if (watchFd_ >= 0)
        io_->close(watchFd_);
    if (stopFd_ >= 0)
        io_->close(stopFd_);
}

bool V4l2Provider::watching() const {
    std::lock_guard lock(mutex_);
    return watcher_.joinable();
}

V4l2Provider::Probe V4l2Provider::probeNode(const SysfsNode& node) {
    Probe probe;
    probe.info.node = node;
    const int fd = io_->open(node.devNode.toStdString(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        if (fd == -ENOENT) // sysfs is ahead of the device node; the watch will see it come
            return probe;
        {
            std::lock_guard lock(mutex_);
            if (!warned_.contains(node.devNode)) {
                warned_.insert(node.devNode);
                warnOpenFailure(node.devNode, fd);
            }
        }
        // Without rights the camera is still shown (from sysfs) so that opening it
        // fails with a reason instead of the camera seeming absent. Only the node a
        // driver registers first is taken: the others are metadata nodes.
        if ((fd == -EACCES || fd == -EPERM) && !node.sysfsName.isEmpty() && node.index == 0) {
            probe.listed = true;
            probe.info.accessDenied = true;
            probe.info.friendlyName = node.sysfsName;
        }
        return probe;
    }
    v4l2_capability cap{};
    if (io_->ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        const std::uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Metadata, output and multi-planar nodes are not cameras to this program.
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
            probe.listed = true;
            probe.info.friendlyName = cardName(cap);
            if (probe.info.friendlyName.trimmed().isEmpty())
                probe.info.friendlyName = node.sysfsName;
            probe.info.modes = enumerateModes(*io_, fd);
            addEmulatedModes(&probe.info.modes, node.devNode);
        }
    } else {
        qCDebug(lcV4l2) << node.devNode << "does not answer VIDIOC_QUERYCAP";
    }
    io_->close(fd);
    return probe;
}

std::vector<std::shared_ptr<CaptureDevice>> V4l2Provider::devices() {
    const std::vector<SysfsNode> nodes = scanSysfs(options_.sysfsRoot, options_.devRoot);
    std::vector<std::shared_ptr<CaptureDevice>> list;
    std::vector<std::shared_ptr<V4l2Camera>> gone;
    std::vector<std::pair<std::shared_ptr<V4l2Camera>, SysfsNode>> back;
    QSet<QString> seen;
    {
        std::unique_lock lock(mutex_);
        const QSet<QString> before = occupied_;
        findMovesLocked(nodes); // files them under their new place; the loop returns them
        occupied_ = usbLocations(nodes);
        for (const SysfsNode& node : nodes) {
            const QString path = devicePathFor(node);
            auto it = cameras_.find(path);
            if (it != cameras_.end() && it->second->isPresent() && !it->second->accessDenied()) {
                seen.insert(path);
                list.push_back(it->second);
                continue;
            }
            lock.unlock(); // opening a node can take a while; the watch must not wait
            Probe probe = probeNode(node);
            lock.lock();
            if (!probe.listed)
                continue;
            seen.insert(path);
            it = cameras_.find(path);
            std::shared_ptr<V4l2Camera> camera = it == cameras_.end() ? nullptr : it->second;
            // A camera first seen without rights is made anew once it can be opened:
            // the old object knows no formats.
            if (!camera || (camera->accessDenied() && !probe.info.accessDenied)) {
                camera = std::make_shared<V4l2Camera>(io_, std::move(probe.info), options_.stall);
                cameras_[path] = camera;
            } else if (!camera->isPresent()) {
                // Back at its place; until its node can be opened it is not back.
                if (probe.info.accessDenied)
                    continue;
                losses_.erase(camera);
                back.emplace_back(camera, node);
            }
            list.push_back(camera);
        }
        for (const auto& [path, camera] : cameras_)
            if (!seen.contains(path) && camera->isPresent()) {
                gone.push_back(camera);
                rememberLossLocked(camera, before);
            }
        if (!cameras_.empty())
            startWatchLocked();
    }
    for (const auto& camera : gone)
        camera->markLost();
    for (const auto& [camera, node] : back)
        camera->markReturned(node);
    return list;
}

void V4l2Provider::startWatchLocked() {
    if (watchTried_)
        return;
    watchTried_ = true;
    watchFd_ = io_->watchFolder(options_.devRoot.toStdString());
    stopFd_ = io_->makeEvent();
    if (watchFd_ < 0 || stopFd_ < 0) {
        qCWarning(lcV4l2).noquote()
            << "cannot watch" << options_.devRoot << "("
            << QString::fromLocal8Bit(std::strerror(-std::min(watchFd_, stopFd_)))
            << "): a camera plugged in again will not be noticed";
        return;
    }
    watcher_ = std::thread([this] { watchLoop(); });
}

void V4l2Provider::watchLoop() {
    for (;;) {
        pollfd fds[2] = {{watchFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int n = io_->poll(fds, 2, -1);
        if (n == -EINTR)
            continue;
        if (n < 0 || fds[1].revents)
            return;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return;
        if (fds[0].revents)
            handleFolderEvents(io_->readFolderEvents(watchFd_));
    }
}

void V4l2Provider::rememberLossLocked(const std::shared_ptr<V4l2Camera>& camera,
                                      const QSet<QString>& before) {
    if (!losses_.count(camera))
        losses_[camera].before = before;
}

std::vector<std::pair<std::shared_ptr<V4l2Camera>, SysfsNode>>
V4l2Provider::findMovesLocked(const std::vector<SysfsNode>& nodes) {
    std::vector<std::pair<std::shared_ptr<V4l2Camera>, SysfsNode>> moves;
    for (const auto& [path, camera] : cameras_) {
        if (camera->isPresent() || camera->accessDenied())
            continue;
        rememberLossLocked(camera, occupied_); // it saw its own loss first
        Loss& loss = losses_[camera];
        const SysfsNode was = camera->node();
        const PortMove move = findPortMove(was, nodes, loss.before);
        if (move.kind == PortMove::Kind::Moved) {
            moves.emplace_back(camera, move.node);
        } else if (move.kind == PortMove::Kind::Ambiguous && loss.logged != move.candidates) {
            loss.logged = move.candidates;
            qCWarning(lcV4l2).noquote()
                << QStringLiteral("camera %1 was lost at USB port %2, and cameras with its ids "
                                  "are at ports %3: which one it is cannot be told, so it is "
                                  "awaited at port %2")
                       .arg(camera->devicePath(), was.usbLocation(),
                            move.candidates.join(QStringLiteral(", ")));
        }
    }
    for (const auto& [camera, node] : moves) {
        const QString path = devicePathFor(node);
        if (cameras_.count(path) && cameras_[path] == camera)
            continue;
        for (auto it = cameras_.begin(); it != cameras_.end(); ++it)
            if (it->second == camera) {
                cameras_.erase(it);
                break;
            }
        // An object made for the node since the loss is the same camera: it goes.
        if (auto other = cameras_.find(path); other != cameras_.end())
            losses_.erase(other->second);
        cameras_[path] = camera;
        qCWarning(lcV4l2).noquote()
            << QStringLiteral("camera %1, lost at USB port %2, is back at port %3 as %4 (%5)")
                   .arg(camera->devicePath(), camera->node().usbLocation(), node.usbLocation(),
                        path, node.devNode);
    }
    return moves;
}

void V4l2Provider::handleFolderEvents(const std::vector<FolderEvent>& events) {
    bool rescan = false;
    std::vector<std::shared_ptr<V4l2Camera>> cameras;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [path, camera] : cameras_)
            cameras.push_back(camera);
    }
    for (const FolderEvent& e : events) {
        if (!isVideoNodeName(e.name))
            continue;
        if (e.kind != FolderEvent::Kind::Removed) {
            rescan = true;
            continue;
        }
        const QString devNode =
            options_.devRoot + QLatin1Char('/') + QString::fromStdString(e.name);
        for (const auto& camera : cameras)
            if (camera->isPresent() && camera->node().devNode == devNode) {
                camera->markLost();
                std::lock_guard lock(mutex_);
                rememberLossLocked(camera, occupied_);
            }
    }
    if (rescan)
        findReturns();
}

void V4l2Provider::findReturns() {
    // A node appeared or its rights changed (the group is set just after creation):
    // a lost camera is back when the same camera sits at the same place and
    // answers, or sits alone at another port.
    const std::vector<SysfsNode> nodes = scanSysfs(options_.sysfsRoot, options_.devRoot);
    std::vector<std::shared_ptr<V4l2Camera>> lost;
    std::vector<std::pair<std::shared_ptr<V4l2Camera>, SysfsNode>> places;
    {
        std::lock_guard lock(mutex_);
        const auto moves = findMovesLocked(nodes);
        occupied_ = usbLocations(nodes);
        for (const auto& [path, camera] : cameras_)
            if (!camera->isPresent() && !camera->accessDenied())
                lost.push_back(camera);
        for (const SysfsNode& node : nodes)
            for (const auto& camera : lost)
                if (sameCamera(camera->node(), node))
                    places.emplace_back(camera, node);
        places.insert(places.end(), moves.begin(), moves.end());
    }
    for (const auto& [camera, node] : places) {
        if (camera->isPresent())
            continue;
        const Probe probe = probeNode(node);
        if (!probe.listed || probe.info.accessDenied)
            continue;
        {
            std::lock_guard lock(mutex_);
            losses_.erase(camera);
        }
        camera->markReturned(node);
    }
}

} // namespace devices::v4l2

namespace devices {

std::shared_ptr<DeviceProvider> createV4l2Provider() {
    return std::make_shared<v4l2::V4l2Provider>();
}

} // namespace devices
