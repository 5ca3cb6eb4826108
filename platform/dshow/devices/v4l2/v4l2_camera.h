// One V4L2 capture node as a CaptureDevice: S_FMT/S_PARM for the chosen format,
// four mmap buffers, a poll loop with a time-out on the streaming thread, one copy
// (or, for an emulated RGB24 mode, one conversion) per frame into the sample, and
// the lost/returned notices of hot-plug.
#pragma once

#include "platform/dshow/devices/device.h"
#include "platform/dshow/devices/v4l2/format_enum.h"
#include "platform/dshow/devices/v4l2/sysfs_scan.h"
#include "platform/dshow/devices/v4l2/v4l2_io.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace devices::v4l2 {

// What the provider found out about a node.
struct CameraInfo {
    SysfsNode node;
    QString friendlyName;
    std::vector<Mode> modes;
    bool accessDenied = false; // listed from sysfs only: the node could not be opened
};

// A device that delivers no frame for this long while running ends its stream.
inline constexpr std::chrono::milliseconds kDefaultStallLimit{2000};

// The code a stalled stream ends with (EC_ERRORABORT's parameter).
inline constexpr HRESULT kStallError = VFW_E_TIMEOUT;
// The device is held by another program (the platform's ERROR_BUSY).
inline constexpr HRESULT kDeviceBusy = makeHResult(0x800700AA);

class V4l2Camera final : public CaptureDevice {
public:
    V4l2Camera(std::shared_ptr<V4l2Io> io, CameraInfo info,
               std::chrono::milliseconds stallLimit = kDefaultStallLimit);
    ~V4l2Camera() override;

    QString friendlyName() const override { return friendlyName_; }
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

    // Provider side, any thread.
    SysfsNode node() const;
    bool accessDenied() const { return accessDenied_; }
    // The node has gone: deviceLost once, nextFrame returns Lost.
    void markLost();
    // The same camera is back (possibly under another node name): deviceReturned
    // once; the next Open or Start opens the new node.
    void markReturned(const SysfsNode& node);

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
        bool streamOn = false; // STREAMON issued
        bool running = false;  // nextFrame may deliver
        bool dead = false;     // the node went away under it
    };

    // The *Locked steps run under sessionMutex_; a loss they find is only recorded
    // (*lost) and announced by the caller once the lock is let go.
    HRESULT openLocked(const FrameFormat& format, bool* lost);
    HRESULT openSessionLocked(bool* lost);
    void releaseSessionLocked();
    HRESULT startLocked(bool* lost);
    HRESULT startStreamingLocked(bool* lost);
    HRESULT failStartLocked(int error, bool* lost);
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
    const std::chrono::milliseconds stallLimit_;
    const int wake_; // wake-up event that makes a waiting nextFrame look at stopping_

    // Presence: node_, present_ and generation_ change together.
    mutable std::mutex presenceMutex_;
    SysfsNode node_;
    bool present_ = true;
    unsigned generation_ = 0;

    // The session; nextFrame holds it for its whole call, so Stop takes it only
    // after the wake-up has made nextFrame return.
    std::mutex sessionMutex_;
    Session session_;
    bool opened_ = false;
    Mode wanted_;
    REFERENCE_TIME interval_ = 0;
    std::chrono::steady_clock::time_point lastFrame_;
    std::atomic<bool> stopping_{false};

    DeviceEventList events_;
};

} // namespace devices::v4l2
