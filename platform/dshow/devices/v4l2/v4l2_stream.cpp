// The streaming thread's side of a V4L2 camera: nextFrame in its steps (wait,
// dequeue, check, convert, requeue) and the care of a stalled stream, which is
// stopped and started again, with a pause before each restart, before it is given up.
#include "platform/dshow/devices/v4l2/v4l2_camera.h"

#include "platform/dshow/devices/v4l2/rgb_emulation.h"
#include "platform/dshow/devices/v4l2/v4l2_log.h"

#include <linux/videodev2.h>

#include <cerrno>

namespace devices::v4l2 {

namespace {

using Clock = std::chrono::steady_clock;

REFERENCE_TIME now100ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
               .count() /
           100;
}

int waitMs(Clock::time_point until) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // Round up so a wait never ends just short of its deadline and spins.
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

REFERENCE_TIME captureTime(const v4l2_buffer& b) {
    const bool monotonic =
        (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    return monotonic ? REFERENCE_TIME(b.timestamp.tv_sec) * 10'000'000 + b.timestamp.tv_usec * 10
                     : now100ns();
}

} // namespace

FrameStatus V4l2Camera::nextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                                  std::size_t capacity, std::size_t* length,
                                  REFERENCE_TIME* timestamp, HRESULT* error) {
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(sessionMutex_);
    bool waited = false; // a loss noticed during this call is reported at once
    for (;;) {
        if (stopping_.load() || !session_.running)
            return FrameStatus::Stopped;
        if (sessionGoneLocked()) {
            lock.unlock();
            if (waited && !isPresent())
                return FrameStatus::Lost;
            return waitForRestart(deadline);
        }
        waited = true;
        FrameStatus status = FrameStatus::Timeout;
        v4l2_buffer b{};
        Step step = waitForBufferLocked(deadline, &status, error);
        if (step == Step::Next)
            step = dequeueLocked(&b, &status, error);
        if (step == Step::Again)
            continue;
        if (step == Step::Return) {
            if (status != FrameStatus::Lost)
                return status;
            const unsigned generation = markDeadLocked();
            lock.unlock();
            if (markLostIf(generation))
                announceLost();
            return FrameStatus::Lost;
        }
        const std::size_t written = isWholeFrame(b) ? convertLocked(b, buffer, capacity) : 0;
        const REFERENCE_TIME when = captureTime(b);
        if (!requeueLocked(&b)) {
            // The frame in hand is still whole; the loss is told first all the same.
            const unsigned generation = markDeadLocked();
            lock.unlock();
            if (markLostIf(generation))
                announceLost();
            if (written == 0)
                return FrameStatus::Lost;
            lock.lock();
        }
        // A damaged, short or oversized frame is dropped; the next one may be whole.
        if (written == 0)
            continue;
        noteWholeFrameLocked();
        *length = written;
        *timestamp = when;
        return FrameStatus::Ok;
    }
}

bool V4l2Camera::sessionGoneLocked() const {
    std::lock_guard presence(presenceMutex_);
    return session_.dead || !present_ || session_.generation != generation_;
}

// Sleeps until a buffer is ready, the wake-up event fires, the call's deadline
// passes, or the stream has been quiet too long (or has paused long enough).
V4l2Camera::Step V4l2Camera::waitForBufferLocked(Clock::time_point deadline, FrameStatus* status,
                                                 HRESULT* error) {
    Clock::time_point quietUntil = Clock::time_point::max();
    if (watch_.pausing)
        quietUntil = watch_.resumeAt;
    else if (watch_.wholeFrameSeen)
        quietUntil = watch_.since + stallLimitLocked();
    pollfd fds[2] = {{wake_, POLLIN, 0}, {session_.fd, POLLIN, 0}};
    // A stopped queue polls as an error: during a pause only the wake-up counts.
    const nfds_t count = watch_.pausing ? 1 : 2;
    const int n = io_->poll(fds, count, waitMs(std::min(deadline, quietUntil)));
    if (n == -EINTR)
        return Step::Again;
    if (n < 0) {
        *error = E_FAIL;
        session_.running = false;
        *status = FrameStatus::Error;
        return Step::Return;
    }
    if (fds[0].revents) {
        if (!stopping_.load())
            io_->drainEvent(wake_); // a loss notice, not a stop
        return Step::Again;
    }
    if (n > 0 && count == 2 && fds[1].revents)
        return Step::Next;
    return onQuietLocked(deadline, status, error);
}

// Nothing came: time to restart after a pause, to stop a stalled stream, or only
// the caller's deadline.
V4l2Camera::Step V4l2Camera::onQuietLocked(Clock::time_point deadline, FrameStatus* status,
                                           HRESULT* error) {
    const auto now = Clock::now();
    if (watch_.pausing) {
        if (now >= watch_.resumeAt)
            return restartStreamLocked(status, error);
    } else if (watch_.wholeFrameSeen && now >= watch_.since + stallLimitLocked()) {
        return stopStalledLocked(status, error);
    }
    if (now >= deadline) {
        *status = FrameStatus::Timeout;
        return Step::Return;
    }
    return Step::Again;
}

// The stream has been quiet for the stall limit: stopped for a pause before a
// restart while restarts are left, else given up with kStallError.
V4l2Camera::Step V4l2Camera::stopStalledLocked(FrameStatus* status, HRESULT* error) {
    const int allowed = int(stall_.restartPauses.size());
    if (watch_.restarts >= allowed) {
        qCWarning(lcV4l2).noquote() << QStringLiteral("%1 delivered no whole frame for %2 ms "
                                                      "after %3 restarts: the stream is given up")
                                           .arg(node().devNode)
                                           .arg(stallLimitLocked().count())
                                           .arg(watch_.restarts);
        *error = kStallError;
        session_.running = false;
        *status = FrameStatus::Error;
        return Step::Return;
    }
    const auto pause = stall_.restartPauses[std::size_t(watch_.restarts)];
    ++watch_.restarts;
    qCWarning(lcV4l2).noquote() << QStringLiteral("%1 delivered no whole frame for %2 ms: "
                                                  "restarting the stream in %3 ms (%4 of %5)")
                                       .arg(node().devNode)
                                       .arg(stallLimitLocked().count())
                                       .arg(pause.count())
                                       .arg(watch_.restarts)
                                       .arg(allowed);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // STREAMOFF also takes back every buffer, so the restart can queue them all.
    if (io_->ioctl(session_.fd, VIDIOC_STREAMOFF, &type) == -ENODEV) {
        *status = FrameStatus::Lost;
        return Step::Return;
    }
    session_.streamOn = false;
    watch_.pausing = true;
    watch_.resumeAt = Clock::now() + pause;
    return Step::Again;
}

V4l2Camera::Step V4l2Camera::restartStreamLocked(FrameStatus* status, HRESULT* error) {
    watch_.pausing = false;
    if (const int r = queueAndStreamOnLocked(); r != 0) {
        // Buffers already queued go back with STREAMOFF when the session is released.
        session_.streamOn = true;
        if (r == -ENODEV) {
            *status = FrameStatus::Lost;
            return Step::Return;
        }
        qCWarning(lcV4l2) << node().devNode << "cannot restart the stream:" << r;
        *error = kStallError;
        session_.running = false;
        *status = FrameStatus::Error;
        return Step::Return;
    }
    restartCount_.fetch_add(1);
    // The stall limit counts afresh from the restart.
    watch_.since = Clock::now();
    return Step::Again;
}

V4l2Camera::Step V4l2Camera::dequeueLocked(v4l2_buffer* b, FrameStatus* status, HRESULT* error) {
    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b->memory = V4L2_MEMORY_MMAP;
    const int r = io_->ioctl(session_.fd, VIDIOC_DQBUF, b);
    if (r == -EAGAIN)
        return Step::Again;
    if (r == -ENODEV) {
        *status = FrameStatus::Lost;
        return Step::Return;
    }
    if (r != 0 || b->index >= session_.buffers.size()) {
        qCWarning(lcV4l2) << node().devNode << "stream failed:" << r;
        *error = E_FAIL;
        session_.running = false;
        *status = FrameStatus::Error;
        return Step::Return;
    }
    return Step::Next;
}

// A buffer the driver marked damaged delivers nothing, converted or not.
bool V4l2Camera::isWholeFrame(const v4l2_buffer& b) {
    return !(b.flags & V4L2_BUF_FLAG_ERROR) && b.bytesused > 0;
}

std::size_t V4l2Camera::convertLocked(const v4l2_buffer& b, std::uint8_t* buffer,
                                      std::size_t capacity) {
    const Buffer& mapped = session_.buffers[b.index];
    const auto* src = static_cast<const std::uint8_t*>(mapped.address);
    const std::size_t used = std::min<std::size_t>(b.bytesused, mapped.length);
    return wanted_.emulated
               ? convertToRgb24(*wanted_.entry, session_.frame, src, used, buffer, capacity)
               : copyFrame(*wanted_.entry, session_.frame, src, used, buffer, capacity);
}

bool V4l2Camera::requeueLocked(v4l2_buffer* b) {
    const int r = io_->ioctl(session_.fd, VIDIOC_QBUF, b);
    if (r == -ENODEV)
        return false;
    if (r != 0)
        qCWarning(lcV4l2) << node().devNode << "cannot requeue a buffer:" << r;
    return true;
}

void V4l2Camera::noteWholeFrameLocked() {
    if (watch_.restarts > 0)
        qCWarning(lcV4l2).noquote() << QStringLiteral("%1 delivers frames again after %2 %3")
                                           .arg(node().devNode)
                                           .arg(watch_.restarts)
                                           .arg(watch_.restarts == 1 ? QStringLiteral("restart")
                                                                     : QStringLiteral("restarts"));
    watch_.restarts = 0;
    watch_.wholeFrameSeen = true;
    watch_.since = Clock::now();
}

std::chrono::milliseconds V4l2Camera::stallLimitLocked() const {
    // 100 ns units to milliseconds, four intervals, rounded up.
    const std::chrono::milliseconds fourFrames((session_.interval * 4 + 9'999) / 10'000);
    return std::max(stall_.limit, fourFrames);
}

FrameStatus V4l2Camera::waitForRestart(Clock::time_point deadline) {
    // Returning at once would make a caller that keeps asking spin.
    for (;;) {
        if (stopping_.load())
            return FrameStatus::Stopped;
        const int ms = waitMs(deadline);
        if (ms == 0)
            break;
        pollfd p{wake_, POLLIN, 0};
        const int n = io_->poll(&p, 1, ms);
        if (n > 0 && !stopping_.load())
            io_->drainEvent(wake_); // a loss notice, not a stop
        else if (n == 0 || (n < 0 && n != -EINTR))
            break;
    }
    if (stopping_.load())
        return FrameStatus::Stopped;
    // Once the camera is back this stream still reads the old node: nothing comes
    // until the graph is run again, but it is no longer lost either.
    return isPresent() ? FrameStatus::Timeout : FrameStatus::Lost;
}

} // namespace devices::v4l2
