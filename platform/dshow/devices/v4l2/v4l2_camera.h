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
inline constexpr HRESULT kDeviceBusy = MakeHResult(0x800700AA);

class V4l2Camera final : public CaptureDevice {
public:
    V4l2Camera(std::shared_ptr<V4l2Io> io, CameraInfo info,
               std::chrono::milliseconds stallLimit = kDefaultStallLimit);
    ~V4l2Camera() override;

    QString FriendlyName() const override { return friendlyName_; }
    QString DevicePath() const override { return devicePath_; }
    bool IsPresent() const override;
    std::vector<FrameFormat> Formats() const override;

    HRESULT Open(const FrameFormat& format) override;
    HRESULT Start() override;
    void Stop() override;
    void Close() override;
    FrameStatus NextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                          std::size_t capacity, std::size_t* length, REFERENCE_TIME* timestamp,
                          HRESULT* error) override;
    void AddEvents(DeviceEvents* events) override { events_.Add(events); }
    void RemoveEvents(DeviceEvents* events) override { events_.Remove(events); }

    // Provider side, any thread.
    SysfsNode Node() const;
    bool AccessDenied() const { return accessDenied_; }
    // The node has gone: DeviceLost once, NextFrame returns Lost.
    void MarkLost();
    // The same camera is back (possibly under another node name): DeviceReturned
    // once; the next Open or Start opens the new node.
    void MarkReturned(const SysfsNode& node);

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
        bool running = false;  // NextFrame may deliver
        bool dead = false;     // the node went away under it
    };

    // The *Locked steps run under sessionMutex_; a loss they find is only recorded
    // (*lost) and announced by the caller once the lock is let go.
    HRESULT OpenLocked(const FrameFormat& format, bool* lost);
    HRESULT OpenSessionLocked(bool* lost);
    void ReleaseSessionLocked();
    HRESULT StartLocked(bool* lost);
    HRESULT StartStreamingLocked(bool* lost);
    HRESULT FailStartLocked(int error, bool* lost);
    // Presence goes from present to lost only for the generation it was seen in.
    bool MarkLostIf(unsigned generation);
    void AnnounceLost(); // wakes NextFrame and tells the receivers
    // NextFrame on a stream whose node has gone: Lost while the camera is away,
    // Timeout once it is back (the stream needs Stop and Start), Stopped on Stop.
    FrameStatus WaitForRestart(std::chrono::steady_clock::time_point deadline);

    const std::shared_ptr<V4l2Io> io_;
    const QString friendlyName_;
    const QString devicePath_;
    const std::vector<Mode> modes_;
    const bool accessDenied_;
    const std::chrono::milliseconds stallLimit_;
    const int wake_; // wake-up event that makes a waiting NextFrame look at stopping_

    // Presence: node_, present_ and generation_ change together.
    mutable std::mutex presenceMutex_;
    SysfsNode node_;
    bool present_ = true;
    unsigned generation_ = 0;

    // The session; NextFrame holds it for its whole call, so Stop takes it only
    // after the wake-up has made NextFrame return.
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
