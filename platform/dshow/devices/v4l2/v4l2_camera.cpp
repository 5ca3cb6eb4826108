// A V4L2 capture node's set-up and presence: the GUI thread opens (format, rate,
// mapped buffers), starts, stops and closes; the hot-plug watch marks it lost and
// returned. The streaming thread's side is in v4l2_stream.cpp.
#include "platform/dshow/devices/v4l2/v4l2_camera.h"

#include "platform/dshow/devices/v4l2/v4l2_log.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <fcntl.h>
#include <numeric>

namespace devices::v4l2 {

namespace {

// Takes one capture node from a chosen format to a running stream and back, and keeps track of its
// loss and return. Opening finds the mode, opens the node, sets format and rate and maps buffers
// into session_; starting queues those buffers and turns streaming on, rebuilding the session
// first if the camera came back meanwhile. A return raises generation_, and a session remembers
// the generation it was opened in, which tells an old descriptor from a current one. Stopping
// keeps a usable session for the next start, while closing releases it.
constexpr std::uint32_t kBufferCount = 4;

// Takes the -errno form that V4l2Io returns, so -ENODEV is negated back to ENODEV before the
// switch.
HRESULT openFailure(int error) {
    switch (-error) {
    case EACCES:
    case EPERM:
        return E_ACCESSDENIED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return HRESULT_DEVICE_NOT_CONNECTED;
    case EBUSY:
        return kDeviceBusy;
    default:
        return E_FAIL;
    }
}

} // namespace

V4l2Camera::V4l2Camera(std::shared_ptr<V4l2Io> io, CameraInfo info, StallPolicy stall)
    : io_(std::move(io)), friendlyName_(info.friendlyName), devicePath_(devicePathFor(info.node)),
      modes_(std::move(info.modes)), accessDenied_(info.accessDenied), stall_(std::move(stall)),
      wake_(io_->makeEvent()), node_(std::move(info.node)),
      controls_(
          io_,
          [this](QString* devNode, unsigned* generation) {
              std::lock_guard lock(presenceMutex_);
              *devNode = node_.devNode;
              *generation = generation_;
              return present_;
          },
          [this](unsigned generation) {
              // A loss found by a control call goes through the same generation check as one found
              // by open or start, so only the first to see it announces it.
              if (markLostIf(generation))
                  announceLost();
          }) {}

// close() signals wake_ through stop(), so the event may be closed only afterwards.
V4l2Camera::~V4l2Camera() {
    close();
    if (wake_ >= 0)
        io_->close(wake_);
}

bool V4l2Camera::isPresent() const {
    std::lock_guard lock(presenceMutex_);
    return present_;
}

SysfsNode V4l2Camera::node() const {
    std::lock_guard lock(presenceMutex_);
    return node_;
}

std::vector<FrameFormat> V4l2Camera::formats() const {
    std::vector<FrameFormat> formats;
    formats.reserve(modes_.size());
    for (const Mode& m : modes_)
        formats.push_back(m.format);
    return formats;
}

HRESULT V4l2Camera::open(const FrameFormat& format) {
    // Must come before the lock: stop() takes sessionMutex_ itself, and a std::mutex cannot be
    // locked twice by one thread.
    stop();
    bool lost = false;
    HRESULT hr;
    {
        std::lock_guard lock(sessionMutex_);
        hr = openLocked(format, &lost);
    }
    if (lost)
        announceLost();
    return hr;
}

HRESULT V4l2Camera::openLocked(const FrameFormat& format, bool* lost) {
    // With no modes known there is nothing to match, so the refusal is reported as denied access
    // rather than as a bad media type.
    if (accessDenied_ && modes_.empty()) {
        warnOpenFailure(node().devNode, -EACCES);
        return E_ACCESSDENIED;
    }
    const Mode* found = findMode(format);
    if (!found)
        return VFW_E_INVALIDMEDIATYPE;
    if (!isPresent())
        return HRESULT_DEVICE_NOT_CONNECTED;
    // The early returns above leave opened_ and wanted_ as they were. From here on the earlier
    // set-up is given up, and if the new one fails, start() answers E_UNEXPECTED until an open
    // succeeds.
    releaseSessionLocked();
    opened_ = false;
    // Kept beyond this call because startLocked() may have to set up a new node with the same mode
    // and interval.
    wanted_ = *found;
    interval_ = format.frameInterval;
    if (interval_ < found->format.minFrameInterval || interval_ > found->format.maxFrameInterval)
        interval_ = found->format.frameInterval;
    const HRESULT hr = openSessionLocked(lost);
    if (SUCCEEDED(hr))
        opened_ = true;
    return hr;
}

// Compares type, subtype and size only; the frame interval is settled by openLocked(), so a
// different rate does not stop a match.
const Mode* V4l2Camera::findMode(const FrameFormat& format) const {
    for (const Mode& m : modes_)
        if (m.format.majortype == format.majortype && m.format.subtype == format.subtype &&
            m.format.width == format.width && m.format.height == format.height)
            return &m;
    return nullptr;
}

HRESULT V4l2Camera::openSessionLocked(bool* lost) {
    SysfsNode node;
    unsigned generation;
    {
        // Node and generation are copied together so that a later failure is charged to the node
        // really opened. The lock must not be held over the steps below, since markLostIf() takes
        // it again.
        std::lock_guard lock(presenceMutex_);
        node = node_;
        generation = generation_;
    }
    HRESULT hr = openNodeLocked(node, generation, lost);
    if (SUCCEEDED(hr))
        hr = setFormatLocked(node, lost);
    if (SUCCEEDED(hr)) {
        // The rate has no say in the result: a camera that keeps its own rate still opens. Buffers
        // come last because their size follows from the format.
        setRateLocked(node);
        hr = mapBuffersLocked(node);
    }
    // The one place where a failed step is undone; the steps themselves just return, leaving what
    // they got in session_.
    if (FAILED(hr))
        releaseSessionLocked();
    return hr;
}

HRESULT V4l2Camera::openNodeLocked(const SysfsNode& node, unsigned generation, bool* lost) {
    const int fd = io_->open(node.devNode.toStdString(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        warnOpenFailure(node.devNode, fd);
        // Only these errors mean the node is gone. A busy or forbidden node leaves the camera
        // present.
        if (fd == -ENOENT || fd == -ENODEV || fd == -ENXIO)
            *lost = markLostIf(generation);
        return openFailure(fd);
    }
    session_ = Session{};
    session_.fd = fd;
    session_.generation = generation;
    return S_OK;
}

HRESULT V4l2Camera::setFormatLocked(const SysfsNode& node, bool* lost) {
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = std::uint32_t(wanted_.format.width);
    fmt.fmt.pix.height = std::uint32_t(wanted_.format.height);
    fmt.fmt.pix.pixelformat = wanted_.entry->fourcc;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (int r = io_->ioctl(session_.fd, VIDIOC_S_FMT, &fmt); r != 0) {
        warnOpenFailure(node.devNode, r);
        // Marking the session dead makes the release that follows skip the ioctls a vanished node
        // can no longer answer.
        if (r == -ENODEV)
            *lost = markLostIf(markDeadLocked());
        return r == -EBUSY || r == -ENODEV ? openFailure(r) : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Drivers adjust what they cannot do; a different size would be a wrong picture.
    if (fmt.fmt.pix.pixelformat != wanted_.entry->fourcc ||
        int(fmt.fmt.pix.width) != wanted_.format.width ||
        int(fmt.fmt.pix.height) != wanted_.format.height) {
        qCWarning(lcV4l2) << node.devNode << "refused" << wanted_.entry->name
                          << wanted_.format.width << "x" << wanted_.format.height;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The line length is the driver's, as it may pad rows: a 640-pixel row at 2 bytes per pixel
    // needs 1280 bytes but may take more.
    session_.frame = {wanted_.format.width, wanted_.format.height, fmt.fmt.pix.bytesperline};
    qCDebug(lcV4l2).noquote() << node.devNode << "streams" << wanted_.entry->name
                              << wanted_.format.width << "x" << wanted_.format.height
                              << (wanted_.emulated ? "converted to RGB24" : "as it comes");
    return S_OK;
}

void V4l2Camera::setRateLocked(const SysfsNode& node) {
    // Set first, so that each early return below leaves the requested interval in place.
    session_.interval = interval_;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (interval_ <= 0 || io_->ioctl(session_.fd, VIDIOC_G_PARM, &parm) != 0 ||
        !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
        return;
    // Turns 100 ns units into a fraction of a second in lowest terms: 400000 and 10000000 share
    // 400000, giving 1/25; 333333 shares only 1, giving 333333/10000000.
    const std::uint64_t g = std::gcd(std::uint64_t(interval_), std::uint64_t(10'000'000));
    parm.parm.capture.timeperframe.numerator = std::uint32_t(std::uint64_t(interval_) / g);
    parm.parm.capture.timeperframe.denominator = std::uint32_t(10'000'000 / g);
    if (io_->ioctl(session_.fd, VIDIOC_S_PARM, &parm) != 0) {
        qCDebug(lcV4l2) << node.devNode << "kept its frame rate";
        return;
    }
    // The driver answers with the interval it will keep, which the stall limit follows.
    const auto& kept = parm.parm.capture.timeperframe;
    if (kept.numerator > 0 && kept.denominator > 0)
        session_.interval = intervalFromFraction(kept.numerator, kept.denominator);
}

HRESULT V4l2Camera::mapBuffersLocked(const SysfsNode& node) {
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant another count than asked for and writes it back into req.count. With
    // fewer than two, one could not be filled while the other is read.
    if (int r = io_->ioctl(session_.fd, VIDIOC_REQBUFS, &req); r != 0 || req.count < 2) {
        if (r != 0)
            warnOpenFailure(node.devNode, r);
        return r == -EBUSY || r == -ENODEV ? openFailure(r) : E_OUTOFMEMORY;
    }
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        int err = io_->ioctl(session_.fd, VIDIOC_QUERYBUF, &b);
        // err holds the ioctl's answer or, when that was 0, the error mmap stores on failure.
        void* address =
            err == 0 ? io_->mmap(b.length, session_.fd, off_t(b.m.offset), &err) : nullptr;
        if (!address) {
            qCWarning(lcV4l2) << node.devNode << "buffer" << i << "cannot be mapped:" << err;
            return err == -ENODEV ? HRESULT_DEVICE_NOT_CONNECTED : E_OUTOFMEMORY;
        }
        // Recorded at once, so that if a later buffer fails, the release unmaps the ones before
        // it.
        session_.buffers.push_back({address, b.length});
    }
    return S_OK;
}

// Undoes the set-up in reverse: stream off, unmap, free the buffers, close. Unmapping comes before
// the zero-count request because a driver may refuse to free buffers still mapped. Calling it
// again is harmless, as the reset leaves fd at -1.
void V4l2Camera::releaseSessionLocked() {
    if (session_.fd < 0)
        return;
    if (session_.streamOn && !session_.dead) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->ioctl(session_.fd, VIDIOC_STREAMOFF, &type);
    }
    for (const Buffer& b : session_.buffers)
        io_->munmap(b.address, b.length);
    if (!session_.dead && !session_.buffers.empty()) {
        // Hands the kernel's buffers back now rather than at close.
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        io_->ioctl(session_.fd, VIDIOC_REQBUFS, &req);
    }
    io_->close(session_.fd);
    session_ = Session{};
}

HRESULT V4l2Camera::start() {
    bool lost = false;
    HRESULT hr;
    {
        std::lock_guard lock(sessionMutex_);
        hr = startLocked(&lost);
    }
    if (lost)
        announceLost();
    return hr;
}

HRESULT V4l2Camera::startLocked(bool* lost) {
    if (!opened_)
        return E_UNEXPECTED;
    unsigned generation;
    {
        std::lock_guard presence(presenceMutex_);
        if (!present_)
            return HRESULT_DEVICE_NOT_CONNECTED;
        // Example: opened at generation 0, lost, then returned as generation 1. The session still
        // says 0, so the check below opens the new node.
        generation = generation_;
    }
    // A second start leaves the running stream and its stall watch untouched.
    if (session_.running)
        return S_OK;
    // After the camera came back the old descriptor is useless: open the new node.
    if (session_.fd < 0 || session_.dead || session_.generation != generation) {
        // openNodeLocked() overwrites session_, so the old descriptor and mappings must be
        // released first or they would leak.
        releaseSessionLocked();
        if (HRESULT hr = openSessionLocked(lost); FAILED(hr))
            return hr;
    }
    return startStreamingLocked(lost);
}

HRESULT V4l2Camera::startStreamingLocked(bool* lost) {
    if (int r = queueAndStreamOnLocked(); r != 0) {
        warnOpenFailure(node().devNode, r);
        return failStartLocked(r, lost);
    }
    session_.running = true;
    // stop() signals the event even when nobody waits on it; a signal left over would wake the
    // first wait of this run for nothing.
    io_->drainEvent(wake_);
    stopping_.store(false);
    watch_ = Watch{};
    watch_.since = std::chrono::steady_clock::now();
    return S_OK;
}

// Queues every buffer before STREAMON, so the driver has somewhere to put the first frames. An
// error part way leaves some queued, which failStartLocked() clears up.
int V4l2Camera::queueAndStreamOnLocked() {
    for (std::uint32_t i = 0; i < session_.buffers.size(); ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (int r = io_->ioctl(session_.fd, VIDIOC_QBUF, &b); r != 0)
            return r;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (int r = io_->ioctl(session_.fd, VIDIOC_STREAMON, &type); r != 0)
        return r;
    session_.streamOn = true;
    return 0;
}

HRESULT V4l2Camera::failStartLocked(int error, bool* lost) {
    // Buffers already queued go back with the session; the next Start opens afresh.
    const unsigned generation = session_.generation;
    // Set although STREAMON may not have succeeded, so that the release issues STREAMOFF, which
    // takes back queued buffers. After ENODEV the dead flag suppresses it.
    session_.streamOn = true;
    session_.dead = error == -ENODEV;
    releaseSessionLocked();
    if (error == -ENODEV)
        *lost = markLostIf(generation);
    return openFailure(error);
}

void V4l2Camera::stop() {
    // The flag is set before the signal, so a wait that wakes up finds it already set. Both come
    // before the lock, which a waiting nextFrame() holds.
    stopping_.store(true);
    io_->signalEvent(wake_);
    std::lock_guard lock(sessionMutex_);
    session_.running = false;
    if (session_.fd < 0)
        return;
    bool stale;
    {
        std::lock_guard presence(presenceMutex_);
        stale = session_.generation != generation_ || !present_;
    }
    // A node that has gone is let go at once, so the kernel can free it.
    if (session_.dead || stale) {
        releaseSessionLocked();
        return;
    }
    // Descriptor and mappings stay, so the next start only has to queue the buffers again.
    if (session_.streamOn) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->ioctl(session_.fd, VIDIOC_STREAMOFF, &type); // also takes back every buffer
        session_.streamOn = false;
    }
}

void V4l2Camera::close() {
    stop();
    std::lock_guard lock(sessionMutex_);
    releaseSessionLocked();
    opened_ = false;
}

unsigned V4l2Camera::markDeadLocked() {
    session_.dead = true;
    return session_.generation;
}

// Answers true to one caller per loss, and that caller announces it. An error from generation 0
// arriving after the camera returned as generation 1 is ignored, so it cannot mark the new node
// lost.
bool V4l2Camera::markLostIf(unsigned generation) {
    std::lock_guard lock(presenceMutex_);
    if (!present_ || generation != generation_)
        return false;
    present_ = false;
    return true;
}

void V4l2Camera::announceLost() {
    qCInfo(lcV4l2).noquote() << "camera" << devicePath_ << "has gone";
    io_->signalEvent(wake_);
    events_.notifyLost();
}

void V4l2Camera::markLost() {
    unsigned generation;
    {
        std::lock_guard lock(presenceMutex_);
        generation = generation_;
    }
    if (markLostIf(generation))
        announceLost();
}

void V4l2Camera::markReturned(const SysfsNode& node) {
    {
        std::lock_guard lock(presenceMutex_);
        if (present_)
            return;
        // Node, presence and generation change under one lock, so no reader sees the new node with
        // the old generation. The new number is what makes an existing session stale for stop()
        // and startLocked().
        node_ = node;
        present_ = true;
        ++generation_;
    }
    qCInfo(lcV4l2).noquote() << "camera" << devicePath_ << "is back at" << node.devNode;
    events_.notifyReturned();
}

} // namespace devices::v4l2
