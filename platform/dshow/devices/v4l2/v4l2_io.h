// The thin layer between the V4L2 back end and the kernel: open, close, ioctl,
// mmap, poll, a wake-up event and a watch of the device folder. The back end
// reaches the kernel only through it, so tests can script whole cameras.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace devices::v4l2 {

// A change in the watched device folder.
struct FolderEvent {
    enum class Kind { Added, Removed, Changed };
    Kind kind = Kind::Changed;
    std::string name; // entry name inside the folder, e.g. "video0"
};

// Failures are returned as negative errno values, never through errno, so that
// callers on different threads cannot see each other's codes. Thread-safe.
class V4l2Io {
public:
    virtual ~V4l2Io() = default;

    // A file descriptor, or -errno.
    virtual int open(const std::string& path, int flags) = 0;
    virtual int close(int fd) = 0;
    // 0 or -errno; interrupted calls are repeated.
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    // The mapping, or nullptr (with *err = -errno when err is given).
    virtual void* mmap(std::size_t length, int fd, off_t offset, int* err) = 0;
    virtual int munmap(void* address, std::size_t length) = 0;
    // Number of ready descriptors, 0 on time-out, or -errno. timeoutMs < 0: no limit.
    virtual int poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;

    // A pollable wake-up event: readable after Signal until Drain.
    virtual int makeEvent() = 0;
    virtual void signalEvent(int fd) = 0;
    virtual void drainEvent(int fd) = 0;

    // A pollable watch of the entries of a folder (creation, removal, attribute
    // changes such as a node's group being set), or -errno.
    virtual int watchFolder(const std::string& path) = 0;
    // The events queued on a watch descriptor (none when nothing is pending).
    virtual std::vector<FolderEvent> readFolderEvents(int fd) = 0;
};

// The one that calls the kernel.
std::shared_ptr<V4l2Io> kernelIo();

} // namespace devices::v4l2
