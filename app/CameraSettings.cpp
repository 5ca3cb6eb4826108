// Keeping and applying the camera settings of each camera through the registry's
// public calls.
#include "app/CameraSettings.h"

#include "app/AppLog.h"

#include "vcap/VCap.h"

#include "platform/win/registry.h"

#include <QMap>

namespace camerasettings {

const char CameraSettingsKey[] = "software\\vorn\\capture\\Camera Settings";

namespace {

// Pads with zeros to eight hex digits: id 0x980911 becomes "00980911". load() accepts names of
// this length only, so the two must change together.
QString valueName(std::uint32_t id) {
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0'));
}

} // namespace

QString keyOf(const QString& cameraKey) {
    if (cameraKey.isEmpty())
        return QString();
    // A serial number is the camera's own text: nothing in it may open a subkey.
    QString name = cameraKey;
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QLatin1String(CameraSettingsKey) + QLatin1Char('\\') + name;
}

// Values come back in the order the registry lists their names. An entry that does not parse is
// logged and left out, and the rest still load.
QList<QPair<std::uint32_t, std::int32_t>> load(const QString& cameraKey) {
    QList<QPair<std::uint32_t, std::int32_t>> values;
    const QString key = keyOf(cameraKey);
    if (key.isEmpty())
        return values;
    for (const QString& name : registry::valueNames(key)) {
        bool idOk = false, valueOk = false;
        const std::uint32_t id = name.toUInt(&idOk, 16);
        // A value that cannot be read becomes an empty string, which toInt refuses, so it ends in
        // the warning below like any malformed text.
        const std::int32_t value =
            registry::readString(key, name).value_or(QString()).toInt(&valueOk);
        // The length test drops names such as "980911", which parse as an id but are not in the
        // form store() writes.
        if (idOk && valueOk && name.size() == 8)
            values.append({id, value});
        else
            qCWarning(lcApp).noquote() << "camera settings:" << key << name << "is not a setting";
    }
    return values;
}

// An empty camera key gives false without touching the registry, so a caller that reports failures
// has to tell this case apart itself.
bool store(const QString& cameraKey, std::uint32_t id, std::int32_t value) {
    const QString key = keyOf(cameraKey);
    return !key.isEmpty() && registry::writeString(key, valueName(id), QString::number(value));
}

bool forget(const QString& cameraKey) {
    const QString key = keyOf(cameraKey);
    return !key.isEmpty() && registry::deleteKey(key);
}

// Matches the kept values against the controls the camera lists. Each match is taken out of the
// wanted map, and what remains at the end is reported as unknown to the camera. With nothing kept
// it returns an empty report before asking the camera anything.
ApplyReport apply(TVideoCapture& capture) {
    ApplyReport report;
    const QString cameraKey = capture.cameraKey();
    const QList<QPair<std::uint32_t, std::int32_t>> kept = load(cameraKey);
    if (kept.isEmpty())
        return report;
    // The map finds a value by control id and holds one value per id; a repeated id would keep the
    // later one. It also puts the leftovers below in id order.
    QMap<std::uint32_t, std::int32_t> wanted;
    for (const auto& [id, value] : kept)
        wanted.insert(id, value);
    QList<TCameraControl> controls;
    const TControlStatus listed = capture.CameraControls(controls);
    if (listed != TControlStatus::Applied) {
        report.refused.append(controlStatusText(listed));
        qCWarning(lcApp).noquote()
            << "camera settings for" << cameraKey << "not applied:" << controlStatusText(listed);
        return report;
    }
    // The loop follows the camera's list, not the map, because the map's id order could send a
    // value before the mode that governs it.
    for (const TCameraControl& c : controls) {
        const auto it = wanted.find(c.Id);
        if (it == wanted.end())
            continue;
        const std::int32_t value = *it;
        // The value is copied first because erasing invalidates the iterator. Erasing before the
        // read-only test keeps such a control from being reported below as one the camera lacks.
        wanted.erase(it);
        if (c.ReadOnly)
            continue;
        // Starts as the wanted value, so a call that does not write to it counts as kept
        // unchanged.
        std::int32_t now = value;
        const TControlStatus status = capture.SetCameraControl(c.Id, value, &now);
        const QString what = QStringLiteral("%1 = %2").arg(c.Name).arg(value);
        // A camera may accept a value and settle on another: 50 sent and 48 kept is reported as
        // "Gain = 50 (kept 48)" and still counts as applied.
        if (status == TControlStatus::Applied)
            report.applied.append(now == value ? what
                                               : what + QStringLiteral(" (kept %1)").arg(now));
        else
            report.refused.append(what + QStringLiteral(": ") + controlStatusText(status));
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        report.refused.append(QStringLiteral("control %1 = %2: the camera has no such control")
                                  .arg(valueName(it.key()))
                                  .arg(it.value()));
    if (!report.applied.isEmpty())
        qCInfo(lcApp).noquote() << "camera settings for" << cameraKey
                                << "applied:" << report.applied.join(QStringLiteral(", "));
    for (const QString& r : report.refused)
        qCWarning(lcApp).noquote() << "camera settings for" << cameraKey << "refused:" << r;
    return report;
}

} // namespace camerasettings
