// The capture source filter bound from a device moniker: one capture output pin
// with IAMStreamConfig over the device's formats, and, while running, a streamer
// (platform/frames/streamer.h) that takes frames from the device back end down
// the running path. It reports the device's loss and return (EC_DEVICE_LOST) and
// fatal stream errors (EC_ERRORABORT) to its graph.
#pragma once

#include "platform/dshow/base/filter.h"
#include "platform/dshow/base/pin_category.h"
#include "platform/dshow/devices/device.h"
#include "platform/dshow/interfaces/camera_controls.h"
#include "platform/dshow/interfaces/capture.h"
#include "platform/frames/streamer.h"

#include <optional>

namespace dshow {

// The media type the capture pin gives for a device format.
MediaType mediaTypeOfFormat(const devices::FrameFormat& format);

class CaptureSource;

class CapturePin final : public OutputPin, public IAMStreamConfig, public IPinCategory {
public:
    CapturePin(FilterBase* filter, CaptureSource* source);

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return PinBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return PinBase::AddRef(); }
    ULONG Release() override { return PinBase::Release(); }

    // IAMStreamConfig (GUI thread)
    HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
    HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) override;
    HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

    HRESULT GetCategory(GUID* category) override;

protected:
    void* queryPinInterface(REFIID riid) override;

private:
    CaptureSource* source_;
};

class CaptureSource final : public FilterBase,
                            public ICameraControls,
                            private devices::DeviceEvents {
public:
    explicit CaptureSource(std::shared_ptr<devices::CaptureDevice> device);

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FilterBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    // ICameraControls (capture_controls.cpp): forwarded to the device's controls,
    // apart from the streaming thread.
    HRESULT GetControls(std::vector<devices::ControlInfo>* controls) override;
    HRESULT Get(ULONG id, LONG* value) override;
    HRESULT Set(ULONG id, LONG value) override;
    HRESULT GetIdentity(QString* devicePath, QString* serial) override;

    HRESULT getOutputType(OutputPin* pin, int index, MediaType* type) override;
    HRESULT CompleteConnect(PinBase* pin) override;

    // The format the pin uses now: the explicitly set one, else the first.
    devices::FrameFormat currentFormat() const;
    const std::vector<devices::FrameFormat>& formats() const { return formats_; }
    bool hasStreamConfig() const { return device_->hasStreamConfig(); }
    HRESULT setFormatFrom(const AM_MEDIA_TYPE* pmt);

protected:
    ~CaptureSource() override;
    HRESULT queryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT onRun(REFERENCE_TIME start) override;
    void onStop() override;

private:
    void deviceLost() override;
    void deviceReturned() override;
    std::optional<devices::FrameFormat> formatOfType(const MediaType& type) const;

    std::shared_ptr<devices::CaptureDevice> device_;
    std::vector<devices::FrameFormat> formats_;
    std::optional<devices::FrameFormat> chosen_; // set by SetFormat or a connection
    bool explicitFormat_ = false;                // SetFormat narrows what the pin offers
    CapturePin* pin_;

    std::atomic<bool> lost_{false};
    // The streaming thread with its pool and the chain built at Run; Stop joins it.
    frames::Streamer streamer_;
};

} // namespace dshow
