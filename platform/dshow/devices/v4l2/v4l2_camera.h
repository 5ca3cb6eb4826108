// One V4L2 capture node as a CaptureDevice: S_FMT/S_PARM for the chosen format,
// four mmap buffers, a poll loop with a time-out on the streaming thread, one copy
// (or, for an emulated RGB24 mode, one conversion) per frame into the sample, a
// stalled stream restarted before it is given up, and the lost/returned notices.
#pragma once

#include "platform/dshow/devices/device.h"
#include "platform/dshow/devices/v4l2/format_enum.h"
#include "platform/dshow/devices/v4l2/sysfs_scan.h"
#include "platform/dshow/devices/v4l2/v4l2_controls.h"
#include "platform/dshow/devices/v4l2/v4l2_io.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

struct v4l2_buffer;

namespace devices::v4l2 {

// What the provider found out about a node.
struct CameraInfo {
    SysfsNode node;
    QString friendlyName;
    std::vector<Mode> modes;
    bool accessDenied = false; // listed from sysfs only: the node could not be opened
};

// A device that delivers no whole frame for this long (or four frame intervals of
// its mode, when that is longer) once frames have flowed is stalled.
inline constexpr std::chrono::milliseconds kDefaultStallLimit{2000};

// What the back end does with a stalled stream: it stops it, waits the next pause
// (Stop cuts the pause short) and starts it again, once per pause; a stream still
// stalled after the last restart ends with kStallError. Before the first whole
// frame of a run nothing counts as a stall: cameras may take long to start.
struct StallPolicy {
    std::chrono::milliseconds limit = kDefaultStallLimit;
    std::vector<std::chrono::milliseconds> restartPauses = {std::chrono::milliseconds(500),
                                                            std::chrono::milliseconds(1000),
                                                            std::chrono::milliseconds(2000)};
};

// The code a stalled stream ends with (EC_ERRORABORT's parameter).
inline constexpr HRESULT kStallError = VFW_E_TIMEOUT;
// The device is held by another program (the platform's ERROR_BUSY).
inline constexpr HRESULT kDeviceBusy = makeHResult(0x800700AA);

class V4l2Camera final : public CaptureDevice {
public:
    V4l2Camera(std::shared_ptr<V4l2Io> io, CameraInfo info, StallPolicy stall = {});
    ~V4l2Camera() override;

    QString friendlyName() const override { return friendlyName_; }
    // The path the camera was first found at; it stays while the camera moves to
    // another port, so that whoever bound it keeps the same device.
    QString devicePath() const override { return devicePath_; }
    bool isPresent() const override;
    std::vector<FrameFormat> formats() const override;

    HRESULT open(const FrameFormat& format) override;
    HRESULT start() override;
    void stop() override;
    void close() override;
    FrameStatus nextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                          std::size_t capacity, std::size_t* length, REFERENCE_TIME* timestamp,
                          HRESULT* error) override;
    void addEvents(DeviceEvents* events) override { events_.add(events); }
    void removeEvents(DeviceEvents* events) override { events_.remove(events); }
    CameraControls* controls() override { return &controls_; }
    QString serialNumber() const override { return node().serial; }

    // Provider side, any thread.
    SysfsNode node() const;
    bool accessDenied() const { return accessDenied_; }
    // The node has gone: deviceLost once, nextFrame returns Lost.
    void markLost();
    // The same camera is back (possibly under another node name, or at another
    // port): deviceReturned once; the next Open or Start opens the new node.
    void markReturned(const SysfsNode& node);
    // Stream restarts made for stalls since the camera was made (tests, logs).
    int streamRestarts() const { return restartCount_.load(); }

private:
    struct Buffer {
        void* address = nullptr;
        std::size_t length = 0;
    };
    // What Open set up; fd < 0 once released (after a loss, or closed).
    struct Session {
        int fd = -1;
        unsigned generation = 0;
        std::vector<Buffer> buffers;
        DriverFrame frame;
        REFERENCE_TIME interval = 0; // the driver's frame interval (100 ns), 0: unknown
        bool streamOn = false;       // STREAMON issued
        bool running = false;        // nextFrame may deliver
        bool dead = false;           // the node went away under it
    };
    // How the current run is doing, for stall detection (reset by Start).
    struct Watch {
        bool wholeFrameSeen = false; // no stall counts before the run's first whole frame
        std::chrono::steady_clock::time_point since; // last whole frame or restart
        int restarts = 0;                            // since the last whole frame
        bool pausing = false;                        // stopped, waiting to restart
        std::chrono::steady_clock::time_point resumeAt;
    };
    // One nextFrame step's outcome: go on to the next step, ask again (woken,
    // interrupted, a restart step done), or return `status`.
    enum class Step { Next, Again, Return };

    // The *Locked steps run under sessionMutex_; a loss they find is only recorded
    // (*lost) and announced by the caller once the lock is let go.
    HRESULT openLocked(const FrameFormat& format, bool* lost);
    const Mode* findMode(const FrameFormat& format) const;
    HRESULT openSessionLocked(bool* lost);
    HRESULT openNodeLocked(const SysfsNode& node, unsigned generation, bool* lost);
    HRESULT setFormatLocked(const SysfsNode& node, bool* lost);
    void setRateLocked(const SysfsNode& node);
    HRESULT mapBuffersLocked(const SysfsNode& node);
    void releaseSessionLocked();
    HRESULT startLocked(bool* lost);
    HRESULT startStreamingLocked(bool* lost);
    int queueAndStreamOnLocked(); // 0 or -errno
    HRESULT failStartLocked(int error, bool* lost);

    // nextFrame's steps (v4l2_stream.cpp).
    bool sessionGoneLocked() const;
    Step waitForBufferLocked(std::chrono::steady_clock::time_point deadline, FrameStatus* status,
                             HRESULT* error);
    Step onQuietLocked(std::chrono::steady_clock::time_point deadline, FrameStatus* status,
                       HRESULT* error);
    Step stopStalledLocked(FrameStatus* status, HRESULT* error);
    Step restartStreamLocked(FrameStatus* status, HRESULT* error);
    Step dequeueLocked(v4l2_buffer* b, FrameStatus* status, HRESULT* error);
    static bool isWholeFrame(const v4l2_buffer& b);
    std::size_t convertLocked(const v4l2_buffer& b, std::uint8_t* buffer, std::size_t capacity);
    bool requeueLocked(v4l2_buffer* b); // false: the node has gone
    void noteWholeFrameLocked();
    std::chrono::milliseconds stallLimitLocked() const;
    // The node answered ENODEV: records it and returns the generation to mark lost.
    unsigned markDeadLocked();

    // Presence goes from present to lost only for the generation it was seen in.
    bool markLostIf(unsigned generation);
    void announceLost(); // wakes nextFrame and tells the receivers
    // nextFrame on a stream whose node has gone: Lost while the camera is away,
    // Timeout once it is back (the stream needs Stop and Start), Stopped on Stop.
    FrameStatus waitForRestart(std::chrono::steady_clock::time_point deadline);

    const std::shared_ptr<V4l2Io> io_;
    const QString friendlyName_;
    const QString devicePath_;
    const std::vector<Mode> modes_;
    const bool accessDenied_;
    const StallPolicy stall_;
    const int wake_; // wake-up event that makes a waiting nextFrame look at stopping_

    // Guards node_, present_ and generation_, which change together (a return
    // moves all three). Taken inside sessionMutex_, never the other way round.
    mutable std::mutex presenceMutex_;
    SysfsNode node_;
    bool present_ = true;
    unsigned generation_ = 0;

    // Guards session_, opened_, wanted_, interval_ and watch_. nextFrame holds it for
    // its whole call (a restart pause included), so Stop takes it only after the
    // wake-up has made nextFrame return.
    std::mutex sessionMutex_;
    Session session_;
    bool opened_ = false;
    Mode wanted_;
    REFERENCE_TIME interval_ = 0;
    Watch watch_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> restartCount_{0};

    DeviceEventList events_;
    V4l2Controls controls_;
};

} // namespace devices::v4l2
