// The camera's own settings (brightness, exposure, white balance...) as a back end
// offers them: each control's description, reading and writing one value. Kept
// apart from streaming: a control call never waits for a frame or holds a lock
// the streaming thread holds, so it may run while the picture runs.
#pragma once

#include "platform/types/hresult.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace devices {

// Control ids: the V4L2 numbers, so that a V4L2 camera's ids go through unchanged
// and the simulated cameras speak the same language.
namespace cid {
inline constexpr std::uint32_t Brightness = 0x00980900;
inline constexpr std::uint32_t Contrast = 0x00980901;
inline constexpr std::uint32_t Saturation = 0x00980902;
inline constexpr std::uint32_t Hue = 0x00980903;
inline constexpr std::uint32_t AutoWhiteBalance = 0x0098090c;
inline constexpr std::uint32_t Gamma = 0x00980910;
inline constexpr std::uint32_t Gain = 0x00980913;
inline constexpr std::uint32_t PowerLineFrequency = 0x00980918;
inline constexpr std::uint32_t WhiteBalanceTemperature = 0x0098091a;
inline constexpr std::uint32_t Sharpness = 0x0098091b;
inline constexpr std::uint32_t BacklightCompensation = 0x0098091c;
inline constexpr std::uint32_t ExposureAuto = 0x009a0901; // a menu: 1 manual, 3 aperture priority
inline constexpr std::uint32_t ExposureAbsolute = 0x009a0902; // 100 us units
inline constexpr std::uint32_t ExposureAutoPriority = 0x009a0903;
} // namespace cid

// The exposure-auto menu's entries the simulated camera offers.
inline constexpr std::int32_t kExposureManual = 1;
inline constexpr std::int32_t kExposureAperturePriority = 3;

enum class ControlType { Integer, Boolean, Menu };

struct ControlMenuItem {
    std::int32_t value = 0;
    QString name;
    friend bool operator==(const ControlMenuItem&, const ControlMenuItem&) = default;
};

struct ControlInfo {
    std::uint32_t id = 0;
    QString name; // as the driver names it
    ControlType type = ControlType::Integer;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 1;
    std::int32_t defaultValue = 0;
    std::int32_t value = 0;            // the current value (defaultValue when write-only)
    bool readOnly = false;             // shown, never written
    bool writeOnly = false;            // written, never read back
    bool inactive = false;             // has no effect now (e.g. exposure time under auto exposure)
    std::vector<ControlMenuItem> menu; // Menu: the entries the driver offers
    friend bool operator==(const ControlInfo&, const ControlInfo&) = default;
};

// Why a control call failed, beyond the usual codes: an input/output error of the
// camera (EIO), as distinct from a refusal of the value (E_INVALIDARG, ERANGE), a
// busy camera (HRESULT_DEVICE_BUSY, EBUSY), a read-only or unwritable control
// (E_ACCESSDENIED), an unknown id (VFW_E_NOT_FOUND) and a camera that has gone
// (HRESULT_DEVICE_NOT_CONNECTED).
inline constexpr HRESULT HRESULT_IO_DEVICE = makeHResult(0x8007045D);

// GUI thread (any thread is safe; calls are short and do not wait for frames).
class CameraControls {
public:
    // The controls the camera offers now, in its order, with their current values
    // and flags. Types the program cannot show are left out (and logged).
    virtual HRESULT queryControls(std::vector<ControlInfo>* controls) = 0;
    virtual HRESULT getControl(std::uint32_t id, std::int32_t* value) = 0;
    // Writes one value. The camera may refuse it; it may also round it, so read it
    // back to show what it keeps.
    virtual HRESULT setControl(std::uint32_t id, std::int32_t value) = 0;

protected:
    ~CameraControls() = default;
};

} // namespace devices
