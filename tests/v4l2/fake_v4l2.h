// A scripted kernel for the V4L2 back end: capture nodes with their formats,
// sizes and intervals, frames pushed by the test, stalls (no frames), unplug
// (open descriptors answer ENODEV, the node disappears) and return, and the
// device-folder watch events that go with them.
#pragma once

#include "platform/dshow/devices/v4l2/v4l2_io.h"

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace v4l2test {

struct Fraction {
    std::uint32_t numerator;
    std::uint32_t denominator;
};

struct FakeSize {
    std::uint32_t type = V4L2_FRMSIZE_TYPE_DISCRETE;
    std::uint32_t width = 0, height = 0; // discrete
    v4l2_frmsize_stepwise range{};       // step-wise and continuous
    std::vector<Fraction> intervals;     // discrete intervals, in the driver's order
    bool intervalRange = false;          // a step-wise interval range instead
    Fraction shortest{1, 30}, longest{1, 1};
};

struct FakeFormat {
    std::uint32_t fourcc = V4L2_PIX_FMT_YUYV;
    std::vector<FakeSize> sizes;
};

// One control of a fake camera, as the driver would describe it.
struct FakeControl {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t type = V4L2_CTRL_TYPE_INTEGER;
    std::int64_t minimum = 0, maximum = 255;
    std::uint64_t step = 1;
    std::int64_t defaultValue = 128;
    std::int64_t value = 128;
    std::uint32_t flags = 0;        // V4L2_CTRL_FLAG_READ_ONLY, _WRITE_ONLY, _INACTIVE...
    std::vector<std::string> menu;  // names of the entries minimum..maximum ("": a gap)
    int setError = 0;               // S_EXT_CTRLS answers it (-EBUSY, -EIO...)
    std::uint32_t activeWhenId = 0; // inactive unless control activeWhenId has activeWhenValue
    std::int64_t activeWhenValue = 0;
};

struct FakeCamera {
    std::string card = "Fake Camera";
    std::uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<FakeFormat> formats;
    int openError = 0;                 // -EACCES: the node cannot be opened
    int setFormatError = 0;            // -EBUSY: S_FMT fails
    bool adjustsSize = false;          // S_FMT answers with the format's first size
    std::uint32_t linePadding = 0;     // bytes added to each line of uncompressed formats
    std::vector<FakeControl> controls; // in the driver's order
};

// The control ioctls (QUERY_EXT_CTRL, QUERYMENU, G/S_EXT_CTRLS) on a camera's
// controls; -ENOTTY for any other request (fake_controls.cpp).
int answerControl(std::vector<FakeControl>& controls, unsigned long request, void* arg);

// A discrete size with discrete intervals (frames per second).
FakeSize discrete(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t> fps);

class FakeV4l2 final : public devices::v4l2::V4l2Io {
public:
    // Script, any thread.
    void addNode(const std::string& path, FakeCamera camera);
    // The node vanishes: its open descriptors answer ENODEV and poll as hung up;
    // watches of its folder see it removed.
    void unplug(const std::string& path);
    // A node (re)appears; watches see it added.
    void plug(const std::string& path, FakeCamera camera);
    // Fills the oldest queued buffer of the node's streaming descriptor; false when
    // none is queued (the frame is dropped, as a driver would). `damaged` sets the
    // buffer's error flag.
    bool pushFrame(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   bool damaged = false);
    // The same, with the driver's capture time (monotonic clock, microseconds) in
    // place of the moment of DQBUF.
    bool pushFrameCapturedAt(const std::string& path, const std::vector<std::uint8_t>& bytes,
                             std::int64_t capturedUs);
    // At the node's `streamOn`-th STREAMON (counted as streamOnCount counts), a
    // whole frame of `bytes` is ready at once: a restart that heals the stream.
    void frameAtStreamOn(const std::string& path, int streamOn, std::vector<std::uint8_t> bytes);
    // The node's rights change (open answers `openError`, 0: opens); watches see it.
    void setOpenError(const std::string& path, int openError);

    // Observations.
    int openNodeDescriptors() const; // node descriptors not yet closed
    int mappedBuffers() const;
    int streamOnCount(const std::string& path) const;
    v4l2_pix_format lastFormat(const std::string& path) const; // last S_FMT answer
    Fraction lastTimePerFrame(const std::string& path) const;  // last S_PARM
    int queuedBuffers(const std::string& path) const;
    int pollWaiters() const; // threads asleep in Poll on a node descriptor now
    // A control's value as the node keeps it now (-1 when it has none).
    std::int64_t controlValue(const std::string& path, std::uint32_t id) const;
    // S_EXT_CTRLS of that control answers `error` from now on (0: accepts).
    void setControlError(const std::string& path, std::uint32_t id, int error);

    // The kernel side.
    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(std::size_t length, int fd, off_t offset, int* err) override;
    int munmap(void* address, std::size_t length) override;
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override;
    int makeEvent() override;
    void signalEvent(int fd) override;
    void drainEvent(int fd) override;
    int watchFolder(const std::string& path) override;
    std::vector<devices::v4l2::FolderEvent> readFolderEvents(int fd) override;

private:
    struct Buffer {
        std::vector<std::uint8_t> memory;
        bool mapped = false;
        bool queued = false;
        bool done = false;
        std::uint32_t bytesUsed = 0;
        bool damaged = false;
        std::uint32_t sequence = 0;
        std::int64_t capturedUs = -1; // -1: stamped at DQBUF
    };
    struct Node {
        FakeCamera camera;
        bool present = true;
        v4l2_pix_format lastFormat{};
        Fraction timePerFrame{1, 30};
        int streamOns = 0;
        int frameAtStreamOn = 0; // 0: none
        std::vector<std::uint8_t> streamOnFrame;
    };
    enum class Kind { Node, Event, Watch };
    struct Descriptor {
        Kind kind = Kind::Node;
        std::string path;
        bool dead = false;
        bool streaming = false;
        v4l2_pix_format format{};
        std::vector<Buffer> buffers;
        std::deque<std::uint32_t> queue;                 // queued, not yet filled, in order
        std::uint64_t counter = 0;                       // events
        std::vector<devices::v4l2::FolderEvent> pending; // watches
    };

    int answer(Descriptor& d, Node& node, unsigned long request, void* arg);
    void setFormat(const Node& node, v4l2_pix_format* pix) const;
    short readiness(const Descriptor& d) const;
    bool pushFrameAt(const std::string& path, const std::vector<std::uint8_t>& bytes, bool damaged,
                     std::int64_t capturedUs);
    void fillOldest(Descriptor& d, const std::vector<std::uint8_t>& bytes, bool damaged,
                    std::int64_t capturedUs = -1);
    void queueFolderEvent(const std::string& path, devices::v4l2::FolderEvent::Kind kind);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Node> nodes_;
    std::map<int, Descriptor> fds_;
    int nextFd_ = 1000;
    std::uint32_t sequence_ = 0;
    int waiters_ = 0;
};

} // namespace v4l2test
