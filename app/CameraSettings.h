// The operator's camera settings, kept per camera in the per-user registry under
// software\vorn\capture\Camera Settings\<USB ids and serial number>: one value per
// control the operator changed, named by the control's id in 8 hex digits. They are
// applied when that camera is bound and after each return, before its preview runs.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

class TVideoCapture;

namespace camerasettings {

extern const char CameraSettingsKey[];

// The registry key of a camera's settings (empty for a camera without a key).
QString keyOf(const QString& cameraKey);
// The kept values: control id, value.
QList<QPair<std::uint32_t, std::int32_t>> load(const QString& cameraKey);
// Keeps one value; false when it did not reach the disk (registry::lastError says why).
bool store(const QString& cameraKey, std::uint32_t id, std::int32_t value);
// Forgets all of a camera's values.
bool forget(const QString& cameraKey);

// What applying found: each control as "Name = value", and refusals with the reason.
struct ApplyReport {
    QStringList applied;
    QStringList refused;
};
// Applies the bound camera's kept values in the camera's own order (so an automatic
// mode is switched before the value it governs), and logs what was applied and what
// the camera refused.
ApplyReport apply(TVideoCapture& capture);

} // namespace camerasettings
