// The camera's own settings (brightness, exposure, white balance...) as the
// capture filter offers them, the media framework's way of reaching a device's
// video-processing and camera controls; the filter forwards to its device back
// end. GUI thread; no call waits for a frame.
#pragma once

#include "platform/com/unknown.h"
#include "platform/dshow/devices/controls.h"

#include <QString>

#include <vector>

// Offered by a capture filter whose camera has settings of its own (QueryInterface
// answers E_NOINTERFACE otherwise).
struct ICameraControls : IUnknown {
    static constexpr IID iid{
        0x5C3E8A41, 0x7D2B, 0x4F0E, {0x9A, 0x61, 0x2B, 0x48, 0xC7, 0x13, 0xE5, 0x0D}};
    // Every control with its range, default, current value and flags, in the
    // camera's order. HRESULT_DEVICE_NOT_CONNECTED while the camera is away.
    virtual HRESULT GetControls(std::vector<devices::ControlInfo>* controls) = 0;
    virtual HRESULT Get(ULONG id, LONG* value) = 0;
    // The camera may refuse (HRESULT_DEVICE_BUSY, E_INVALIDARG, E_ACCESSDENIED,
    // devices::HRESULT_IO_DEVICE) or keep another value; Get says which it kept.
    virtual HRESULT Set(ULONG id, LONG value) = 0;
    // What tells this camera from others: its device path (USB ids) and serial number
    // (empty when it has none).
    virtual HRESULT GetIdentity(QString* devicePath, QString* serial) = 0;
};
