// The simulated microscope camera's own settings: brightness, contrast, gain,
// exposure (automatic or a time) and white balance (automatic or a colour
// temperature), kept as a UVC camera keeps them and folded into the picture's
// grey-to-colour tables, so a change shows in the next frame at no cost per pixel.
#pragma once

#include "platform/dshow/devices/controls.h"

#include <functional>
#include <mutex>

namespace devices {

class SimControls final : public CameraControls {
public:
    // present: whether the camera is plugged in (a control call on a gone camera fails).
    explicit SimControls(std::function<bool()> present);

    HRESULT queryControls(std::vector<ControlInfo>* controls) override;
    HRESULT getControl(std::uint32_t id, std::int32_t* value) override;
    HRESULT setControl(std::uint32_t id, std::int32_t value) override;

    // Every control back at its default, as a camera is after a replug.
    void reset();

    // The tint tables (grey level -> R, G, B) as the settings make them; false, with
    // nothing written, while every setting is at its default (the plain tint then).
    // Any thread.
    bool adjustTint(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                    std::uint8_t* outR, std::uint8_t* outG, std::uint8_t* outB) const;

private:
    ControlInfo* findLocked(std::uint32_t id);
    void refreshFlagsLocked();

    const std::function<bool()> present_;
    mutable std::mutex mutex_; // guards controls_
    std::vector<ControlInfo> controls_;
};

} // namespace devices
