// The kernel side of the V4L2 seam: plain system calls, eventfd for wake-ups and
// inotify for the device folder.
#include "platform/dshow/devices/v4l2/v4l2_io.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace devices::v4l2 {

namespace {

// Passes each call of the V4l2Io interface to the kernel and returns errors as negative errno
// values, so callers need not read errno. It keeps no state of its own: descriptors belong to the
// caller, which also closes them. That lets kernelIo() share one instance among all its users.
// Wake-ups are an eventfd counter that is signalled, polled and drained, and folder changes are
// read from an inotify descriptor.
class Kernel final : public V4l2Io {
public:
    // Close-on-exec is added to whatever flags come in, so a child program does not inherit the
    // node and keep it busy.
    int open(const std::string& path, int flags) override {
        int fd;
        do
            fd = ::open(path.c_str(), flags | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        return fd < 0 ? -errno : fd;
    }

    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit a newly opened one.
    int close(int fd) override { return ::close(fd) < 0 ? -errno : 0; }

    int ioctl(int fd, unsigned long request, void* arg) override {
        int r;
        do
            r = ::ioctl(fd, request, arg);
        while (r < 0 && errno == EINTR);
        // Positive results are flattened to 0, so callers can test for success with r == 0.
        return r < 0 ? -errno : 0;
    }

    // Writes *err only on failure, and answers nullptr in place of MAP_FAILED.
    void* mmap(std::size_t length, int fd, off_t offset, int* err) override {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        if (p == MAP_FAILED) {
            if (err)
                *err = -errno;
            return nullptr;
        }
        return p;
    }

    int munmap(void* address, std::size_t length) override {
        return ::munmap(address, length) < 0 ? -errno : 0;
    }

    // EINTR is returned, not retried, because starting over with the same time-out would lengthen
    // the wait.
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        const int r = ::poll(fds, count, timeoutMs);
        return r < 0 ? -errno : r;
    }

    int makeEvent() override {
        const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        return fd < 0 ? -errno : fd;
    }

    void signalEvent(int fd) override {
        const std::uint64_t one = 1;
        // The result can be ignored when the counter is full, since the event is then already
        // readable.
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }

    void drainEvent(int fd) override {
        std::uint64_t value;
        // One read sets the counter to zero however many signals came before; with none pending,
        // the non-blocking read returns at once.
        [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
    }

    int watchFolder(const std::string& path) override {
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return -errno;
        const std::uint32_t mask =
            IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF;
        if (::inotify_add_watch(fd, path.c_str(), mask) < 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return -err;
        }
        return fd;
    }

    std::vector<FolderEvent> readFolderEvents(int fd) override {
        std::vector<FolderEvent> events;
        // Has room for 16 events with the longest possible names; a buffer too small for even one
        // would make the read fail.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // The descriptor is non-blocking, so an empty queue ends the loop here instead of
            // waiting.
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events vary in length, as len counts the name with its padding: a 16-byte header
                // and a name padded to 16 advance by 32. This must happen before the continue, or
                // the loop would stay on the same event.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                // Events without a name concern the folder itself or the queue, not an entry in
                // it.
                if (e->len == 0)
                    continue;
                FolderEvent fe;
                fe.name = e->name;
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    fe.kind = FolderEvent::Kind::Added;
                else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    fe.kind = FolderEvent::Kind::Removed;
                else
                    fe.kind = FolderEvent::Kind::Changed;
                events.push_back(std::move(fe));
            }
        }
        return events;
    }
};

} // namespace

std::shared_ptr<V4l2Io> kernelIo() {
    // Created on first use; C++ makes this initialisation thread-safe.
    static std::shared_ptr<V4l2Io> io = std::make_shared<Kernel>();
    return io;
}

} // namespace devices::v4l2
