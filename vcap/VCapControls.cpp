// The bound camera's own settings through the capture filter's ICameraControls:
// listing them, changing one and reading back what the camera kept, and the key
// its settings are kept under. The calls go to the device back end's control path,
// which never waits for the streaming thread.
#include "VCapMedia.h"

#include <QRegularExpression>

namespace {

TCameraControl recordOf(const devices::ControlInfo& c) {
    TCameraControl r;
    r.Id = c.id;
    r.Name = c.name;
    r.Kind = c.type == devices::ControlType::Boolean ? TCameraControlKind::Boolean
             : c.type == devices::ControlType::Menu  ? TCameraControlKind::Menu
                                                     : TCameraControlKind::Integer;
    r.Min = c.minimum;
    r.Max = c.maximum;
    r.Step = c.step;
    r.Default = c.defaultValue;
    r.Value = c.value;
    r.ReadOnly = c.readOnly;
    r.WriteOnly = c.writeOnly;
    r.Inactive = c.inactive;
    for (const devices::ControlMenuItem& m : c.menu)
        r.Menu.append({m.value, m.name});
    return r;
}

TControlStatus statusOf(HRESULT hr) {
    if (SUCCEEDED(hr))
        return TControlStatus::Applied;
    if (hr == HRESULT_DEVICE_BUSY)
        return TControlStatus::Busy;
    if (hr == E_INVALIDARG)
        return TControlStatus::OutOfRange;
    if (hr == devices::HRESULT_IO_DEVICE)
        return TControlStatus::IoError;
    if (hr == E_ACCESSDENIED)
        return TControlStatus::ReadOnly;
    if (hr == HRESULT_DEVICE_NOT_CONNECTED)
        return TControlStatus::Gone;
    return TControlStatus::Failed;
}

} // namespace

QString controlStatusText(TControlStatus Status) {
    switch (Status) {
    case TControlStatus::Applied:
        return QString();
    case TControlStatus::Busy:
        return QStringLiteral("The camera is busy and cannot change this now.");
    case TControlStatus::OutOfRange:
        return QStringLiteral("The camera does not accept this value.");
    case TControlStatus::IoError:
        return QStringLiteral("The camera did not answer.");
    case TControlStatus::ReadOnly:
        return QStringLiteral("This setting cannot be changed.");
    case TControlStatus::Gone:
        return QStringLiteral("The camera is disconnected.");
    case TControlStatus::Failed:
        break;
    }
    return QStringLiteral("The camera refused the change.");
}

bool TVideoCapture::hasCameraControls() const {
    return static_cast<bool>(FCameraControls);
}

TControlStatus TVideoCapture::CameraControls(QList<TCameraControl>& Controls) {
    Controls.clear();
    if (!FCameraControls)
        return TControlStatus::Failed;
    std::vector<devices::ControlInfo> list;
    const HRESULT hr = FCameraControls->GetControls(&list);
    for (const devices::ControlInfo& c : list)
        Controls.append(recordOf(c));
    return statusOf(hr);
}

TControlStatus TVideoCapture::SetCameraControl(std::uint32_t Id, std::int32_t Value,
                                               std::int32_t* Kept) {
    if (!FCameraControls)
        return TControlStatus::Failed;
    const HRESULT hr = FCameraControls->Set(Id, Value);
    if (Kept) {
        LONG v = Value;
        if (SUCCEEDED(FCameraControls->Get(Id, &v)))
            *Kept = v;
        else
            *Kept = Value;
    }
    return statusOf(hr);
}

QString TVideoCapture::cameraKey() const {
    if (!FCameraControls)
        return QString();
    QString path, serial;
    if (FAILED(FCameraControls->GetIdentity(&path, &serial)))
        return QString();
    // The USB ids name the model; the serial number the one camera of it. A camera
    // without ids (not on USB) has no key: its settings are not kept.
    static const QRegularExpression ids(QStringLiteral("vid_[0-9a-f]{4}&pid_[0-9a-f]{4}"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ids.match(path);
    if (!m.hasMatch())
        return QString();
    QString key = m.captured(0).toLower();
    if (!serial.isEmpty())
        key += QLatin1Char('&') + serial;
    return key;
}

void TVideoCapture::applyCameraSettingsIfDue() {
    if (!FCameraSettingsDue || !FCameraControls)
        return;
    FCameraSettingsDue = false;
    fire(OnApplyCameraSettings);
}
