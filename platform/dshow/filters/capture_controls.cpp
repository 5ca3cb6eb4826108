// The capture filter's ICameraControls: the camera's own settings, reached
// through the device back end's control interface, which never waits on the
// streaming thread. Offered only when the device has settings.
#include "platform/dshow/filters/capture_source.h"

namespace dshow {

HRESULT CaptureSource::queryExtraInterface(REFIID riid, void** ppv) {
    if (riid != ICameraControls::iid || !device_->controls())
        return E_NOINTERFACE;
    *ppv = static_cast<ICameraControls*>(this);
    AddRef();
    return S_OK;
}

HRESULT CaptureSource::GetControls(std::vector<devices::ControlInfo>* controls) {
    if (!controls)
        return E_POINTER;
    controls->clear();
    devices::CameraControls* c = device_->controls();
    return c ? c->queryControls(controls) : E_NOTIMPL;
}

HRESULT CaptureSource::Get(ULONG id, LONG* value) {
    if (!value)
        return E_POINTER;
    devices::CameraControls* c = device_->controls();
    if (!c)
        return E_NOTIMPL;
    std::int32_t v = 0;
    const HRESULT hr = c->getControl(id, &v);
    if (SUCCEEDED(hr))
        *value = v;
    return hr;
}

HRESULT CaptureSource::Set(ULONG id, LONG value) {
    devices::CameraControls* c = device_->controls();
    return c ? c->setControl(id, value) : E_NOTIMPL;
}

HRESULT CaptureSource::GetIdentity(QString* devicePath, QString* serial) {
    if (!devicePath || !serial)
        return E_POINTER;
    *devicePath = device_->devicePath();
    *serial = device_->serialNumber();
    return S_OK;
}

} // namespace dshow
