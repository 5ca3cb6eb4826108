// The simulated camera's control table and how each setting changes the picture:
// brightness adds, contrast stretches about mid-grey, gain and a manual exposure
// time multiply the light, and a manual white balance warms or cools the tint.
#include "platform/dshow/devices/sim/sim_controls.h"

#include <algorithm>
#include <cmath>

namespace devices {

namespace {

// The exposure time the scene is drawn at (100 us units): 1/30 s.
constexpr std::int32_t kNominalExposure = 333;
// The temperature at which manual white balance leaves the tint as it is. It is both the control's
// default and the zero point of the shift in adjustTint, so the two stay in step when it changes.
constexpr std::int32_t kNeutralTemperature = 4600;

// The type is left as ControlInfo starts it, so defaults() sets it afterwards for the switch and
// the menu.
ControlInfo integer(std::uint32_t id, const char* name, std::int32_t min, std::int32_t max,
                    std::int32_t step, std::int32_t def) {
    ControlInfo c;
    c.id = id;
    c.name = QString::fromLatin1(name);
    c.minimum = min;
    c.maximum = max;
    c.step = step;
    c.defaultValue = c.value = def;
    return c;
}

// adjustTint compares the live table with a fresh one from here position by position, so the order
// and number of entries must be the same on every call.
std::vector<ControlInfo> defaults() {
    std::vector<ControlInfo> c;
    c.push_back(integer(cid::Brightness, "Brightness", -64, 64, 1, 0));
    c.push_back(integer(cid::Contrast, "Contrast", 0, 64, 1, 32));
    ControlInfo awb = integer(cid::AutoWhiteBalance, "White Balance, Automatic", 0, 1, 1, 1);
    awb.type = ControlType::Boolean;
    c.push_back(awb);
    c.push_back(integer(cid::Gain, "Gain", 0, 100, 1, 0));
    c.push_back(integer(cid::WhiteBalanceTemperature, "White Balance Temperature", 2800, 6500, 10,
                        kNeutralTemperature));
    ControlInfo autoExposure = integer(cid::ExposureAuto, "Auto Exposure", kExposureManual,
                                       kExposureAperturePriority, 1, kExposureAperturePriority);
    autoExposure.type = ControlType::Menu;
    autoExposure.menu = {{kExposureManual, QStringLiteral("Manual Mode")},
                         {kExposureAperturePriority, QStringLiteral("Aperture Priority Mode")}};
    c.push_back(autoExposure);
    c.push_back(
        integer(cid::ExposureAbsolute, "Exposure Time, Absolute", 3, 2047, 1, kNominalExposure));
    return c;
}

// An unknown id gives 0, which the caller cannot tell from a stored 0. Passing controls_ itself
// needs mutex_ held once the object is shared.
std::int32_t valueOf(const std::vector<ControlInfo>& controls, std::uint32_t id) {
    for (const ControlInfo& c : controls)
        if (c.id == id)
            return c.value;
    return 0;
}

} // namespace

SimControls::SimControls(std::function<bool()> present)
    : present_(std::move(present)), controls_(defaults()) {
    // No lock is needed yet, as no other thread can know the object. Both automatic modes start
    // switched on, so exposure time and temperature start inactive.
    refreshFlagsLocked();
}

// The pointer leads into controls_ and holds only while the caller keeps mutex_, since reset()
// replaces the contents.
ControlInfo* SimControls::findLocked(std::uint32_t id) {
    for (ControlInfo& c : controls_)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Derives the inactive flags from the two automatic switches, so it must run after each change to
// controls_. The flag is only information: setControl still stores a value for an inactive
// control, and that value counts once the manual mode is chosen.
void SimControls::refreshFlagsLocked() {
    const bool manualExposure = valueOf(controls_, cid::ExposureAuto) == kExposureManual;
    const bool autoWhite = valueOf(controls_, cid::AutoWhiteBalance) != 0;
    for (ControlInfo& c : controls_) {
        if (c.id == cid::ExposureAbsolute)
            c.inactive = !manualExposure;
        if (c.id == cid::WhiteBalanceTemperature)
            c.inactive = autoWhite;
    }
}

HRESULT SimControls::queryControls(std::vector<ControlInfo>* controls) {
    // Cleared before the presence check, so a caller gets an empty list and no old entries when
    // the camera is gone.
    controls->clear();
    if (!present_())
        return HRESULT_DEVICE_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    *controls = controls_;
    return S_OK;
}

HRESULT SimControls::getControl(std::uint32_t id, std::int32_t* value) {
    if (!present_())
        return HRESULT_DEVICE_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    const ControlInfo* c = findLocked(id);
    if (!c)
        return E_INVALIDARG;
    *value = c->value;
    return S_OK;
}

HRESULT SimControls::setControl(std::uint32_t id, std::int32_t value) {
    // Asked before the lock is taken, so the callback does not run under mutex_.
    if (!present_())
        return HRESULT_DEVICE_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    ControlInfo* c = findLocked(id);
    if (!c)
        return E_INVALIDARG;
    switch (c->type) {
    case ControlType::Boolean:
        // Any non-zero value is stored as 1.
        value = value != 0;
        break;
    case ControlType::Menu:
        // A menu value must match an item exactly; it is refused, not moved to the nearest one.
        if (std::none_of(c->menu.begin(), c->menu.end(),
                         [&](const ControlMenuItem& m) { return m.value == value; }))
            return E_INVALIDARG;
        break;
    case ControlType::Integer:
        // As a V4L2 driver does: into the range, onto the step.
        value = std::clamp(value, c->minimum, c->maximum);
        // Rounds to the nearest step counted from the minimum. For the temperature (minimum 2800,
        // step 10), 4604 gives 2800 + 1809 / 10 * 10 = 4600 and 4605 gives 4610. The clamp before
        // it keeps the difference from going negative, where integer division would round the
        // other way.
        value = c->minimum + (value - c->minimum + c->step / 2) / c->step * c->step;
        // Rounding up can pass the maximum when the range is not a whole number of steps: with 0
        // to 15 in steps of 10, 15 would become 20.
        value = std::min(value, c->maximum);
        break;
    }
    c->value = value;
    refreshFlagsLocked();
    return S_OK;
}

void SimControls::reset() {
    std::lock_guard lock(mutex_);
    controls_ = defaults();
    refreshFlagsLocked();
}

// All six tables need 256 entries. The outputs must not be the input tables, because a later level
// may read an entry that an earlier one has already written.
bool SimControls::adjustTint(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                             std::uint8_t* outR, std::uint8_t* outG, std::uint8_t* outB) const {
    std::vector<ControlInfo> now;
    {
        // Works on a copy, so the lock is not held through the table loop and one set of settings
        // applies to all 256 levels.
        std::lock_guard lock(mutex_);
        now = controls_;
    }
    const std::vector<ControlInfo> plain = defaults();
    bool atDefaults = true;
    for (std::size_t i = 0; i < now.size(); ++i)
        atDefaults = atDefaults && now[i].value == plain[i].value;
    if (atDefaults)
        return false;
    const double brightness = valueOf(now, cid::Brightness);
    // 32 gives a factor of 1, 64 doubles the distance from mid-grey and 0 flattens the picture to
    // one level.
    const double contrast = valueOf(now, cid::Contrast) / 32.0;
    // Gain 50 doubles the light and 100 triples it. A manual exposure multiplies on top: 666 is
    // twice the nominal 333.
    double light = 1.0 + valueOf(now, cid::Gain) / 50.0;
    if (valueOf(now, cid::ExposureAuto) == kExposureManual)
        light *= double(valueOf(now, cid::ExposureAbsolute)) / kNominalExposure;
    // The camera balances for a lamp of this temperature: set warmer than the lamp
    // it turns the picture blue, set cooler it turns it red.
    double redScale = 1.0, blueScale = 1.0;
    // With automatic balance on, the stored temperature is ignored and both scales stay at 1.
    if (valueOf(now, cid::AutoWhiteBalance) == 0) {
        // The shift is 1 at 6500, giving red 0.7 and blue 1.3. At 2800 it is -1800 / 1900, about
        // -0.95, giving red 1.28 and blue 0.72.
        const double shift = (valueOf(now, cid::WhiteBalanceTemperature) - kNeutralTemperature) /
                             double(6500 - kNeutralTemperature);
        redScale = 1.0 - 0.3 * shift;
        blueScale = 1.0 + 0.3 * shift;
    }
    for (int level = 0; level < 256; ++level) {
        // With gain 50, contrast 48 and brightness 10, level 100 becomes (200 - 128) * 1.5 + 128 +
        // 10 = 246.
        const double v = (level * light - 128.0) * contrast + 128.0 + brightness;
        // The result indexes the 256-entry tables, so it has to be clamped before the lookup.
        const int at = std::clamp(int(std::lround(v)), 0, 255);
        // The balance scales the tinted colour, not the grey level. 255 * 1.3 would not fit a
        // byte, hence the second clamp.
        outR[level] = std::uint8_t(std::clamp(int(std::lround(r[at] * redScale)), 0, 255));
        outG[level] = g[at];
        outB[level] = std::uint8_t(std::clamp(int(std::lround(b[at] * blueScale)), 0, 255));
    }
    return true;
}

} // namespace devices
