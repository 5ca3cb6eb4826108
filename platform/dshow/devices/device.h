// The device back-end interface behind the capture source filter, and the list
// of back ends the device enumerator walks.
//
// How a back end plugs in:
// - A DeviceProvider lists its devices (CaptureDevice objects, kept alive by the
//   provider while present). The enumerator asks every registered provider, in
//   rank order (kRankReal for hardware such as V4L2, then kRankSimulated, then
//   kRankScripted for the test devices), each time a category is enumerated.
// - A CaptureDevice describes itself (friendly name, device path, category) and
//   its formats in its own order. The capture source uses it from two threads:
//   open/start/stop/close on the GUI thread, nextFrame on its streaming thread
//   (between start and stop, one caller). stop may be called while nextFrame
//   waits and must make it return soon (Stopped).
// - nextFrame writes one frame into the buffer the source gives (so a back end
//   that reads into or copies from its own buffers does exactly one copy, and a
//   synthetic one none) and says how many bytes it wrote.
// - Loss: when the device goes away it calls DeviceEvents::deviceLost (once per
//   loss, from any thread) and nextFrame returns Lost until it is back; when it
//   returns it calls deviceReturned. start on a device that is gone fails with
//   HRESULT_DEVICE_NOT_CONNECTED. DeviceEventList keeps the receivers.
// - The V4L2 back end provides createV4l2Provider() (declared below) in its own
//   library, platform_dshow_v4l2; platform/dshow registers it when that target
//   exists.
#pragma once

#include "platform/types/guid.h"
#include "platform/types/hresult.h"
#include "platform/types/media_ids.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace devices {

class CameraControls; // controls.h

using REFERENCE_TIME = std::int64_t; // 100-nanosecond units

// One format a device offers. Media types are built from it by the capture source:
// FORMAT_VideoInfo (or FORMAT_DvInfo for DV) with a BITMAPINFOHEADER of width,
// height (positive: bottom-up for RGB), bitCount and the subtype's compression.
struct FrameFormat {
    GUID majortype = MEDIATYPE_Video; // MEDIATYPE_Interleaved for DV
    GUID subtype = GUID_NULL;         // MEDIASUBTYPE_RGB24, _YUY2, _MJPG, ...
    int width = 0;
    int height = 0;                   // always positive here
    int bitCount = 0;                 // bits per pixel as the DIB header states it
    REFERENCE_TIME frameInterval = 0; // default interval (333333 = 30 frames/s)
    REFERENCE_TIME minFrameInterval = 0;
    REFERENCE_TIME maxFrameInterval = 0;
    std::uint32_t sampleSize = 0; // bytes of a full frame; 0: variable (compressed)
    bool compressed = false;      // MJPG, DV, H264: samples vary in length

    friend bool operator==(const FrameFormat&, const FrameFormat&) = default;
};

// Size in bytes of one frame of an uncompressed format (rows padded to 4 bytes for
// RGB; YUY2 rows are width * 2); 0 for unknown subtypes.
std::uint32_t uncompressedFrameSize(const GUID& subtype, int width, int height, int bitCount);

// Makes a format from subtype, size and frames per second with the usual bit count
// and sample size (interval range: the one rate).
FrameFormat makeFormat(const GUID& subtype, int width, int height, double framesPerSecond);

enum class FrameStatus {
    Ok,      // *length bytes were written
    Timeout, // no frame within the time-out; call again
    Stopped, // Stop was called
    Lost,    // the device has gone (deviceLost has been or is being reported)
    Error,   // a fatal stream error; *error says which; the stream is over
};

// Receives a device's presence notices. Any thread.
class DeviceEvents {
public:
    virtual void deviceLost() = 0;
    virtual void deviceReturned() = 0;

protected:
    ~DeviceEvents() = default;
};

// A list of receivers for back ends to keep: Remove waits until no call to that
// receiver is running, so a receiver may die right after removing itself. Receivers
// must not call Add or Remove from inside a notice.
class DeviceEventList {
public:
    void add(DeviceEvents* events);
    void remove(DeviceEvents* events);
    void notifyLost();
    void notifyReturned();

private:
    // Guards receivers_; held while a notice runs, so remove waits for it.
    std::mutex mutex_;
    std::vector<DeviceEvents*> receivers_;
};

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    // Identity. Properties the device lacks return false from hasProperty.
    virtual QString friendlyName() const = 0;
    virtual QString devicePath() const = 0;
    virtual GUID category() const { return CLSID_VideoInputDeviceCategory; }
    // False when the property bag cannot be reached at all (BindToStorage fails).
    virtual bool propertiesReachable() const { return true; }
    // "FriendlyName" / "DevicePath": whether Read finds the property.
    virtual bool hasProperty(const QString& name) const {
        return name == QLatin1String("FriendlyName") || name == QLatin1String("DevicePath");
    }
    // Whether the capture pin offers IAMStreamConfig.
    virtual bool hasStreamConfig() const { return true; }
    // Whether the device is plugged in now.
    virtual bool isPresent() const = 0;

    // The formats in the device's own order (stable while present).
    virtual std::vector<FrameFormat> formats() const = 0;

    // GUI thread. open takes the device for one format (buffers, settings); start
    // begins streaming. Failures return a code the graph's Run hands back.
    virtual HRESULT open(const FrameFormat& format) = 0;
    virtual HRESULT start() = 0;
    // Ends streaming; a waiting nextFrame returns Stopped. Idempotent.
    virtual void stop() = 0;
    virtual void close() = 0;

    // Streaming thread. Writes the next frame into buffer (capacity bytes; the
    // source gives at least the format's sampleSize, or a generous size for
    // compressed formats), its length into *length and its capture time into
    // *timestamp (steady clock, 100 ns units; 0 when unknown). *error is set for Error.
    virtual FrameStatus nextFrame(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                                  std::size_t capacity, std::size_t* length,
                                  REFERENCE_TIME* timestamp, HRESULT* error) = 0;

    // Adds or removes a receiver of lost/returned notices (one per capture filter
    // bound to the device). After removeEvents returns no call to it is running.
    virtual void addEvents(DeviceEvents* events) = 0;
    virtual void removeEvents(DeviceEvents* events) = 0;

    // The camera's own settings (controls.h), apart from streaming; null when it
    // offers none. Lives as long as the device.
    virtual CameraControls* controls() { return nullptr; }
    // The USB serial number, which tells two cameras of one model apart (empty: none).
    virtual QString serialNumber() const { return {}; }
};

class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // The provider's devices now present (scripted devices: also absent ones that the
    // test keeps listed), in the provider's order. Called on the GUI thread.
    virtual std::vector<std::shared_ptr<CaptureDevice>> devices() = 0;
};

inline constexpr int kRankReal = 0;
inline constexpr int kRankSimulated = 100;
inline constexpr int kRankScripted = 200;

// Adds a provider (kept until process end or removeDeviceProvider). Any thread.
void registerDeviceProvider(int rank, std::shared_ptr<DeviceProvider> provider);
void removeDeviceProvider(const std::shared_ptr<DeviceProvider>& provider);
// Every device of every provider, providers in rank order (equal ranks: in the order
// registered). GUI thread.
std::vector<std::shared_ptr<CaptureDevice>> allDevices();

// Implemented by the V4L2 back end (platform_dshow_v4l2) when it is built.
std::shared_ptr<DeviceProvider> createV4l2Provider();

} // namespace devices
