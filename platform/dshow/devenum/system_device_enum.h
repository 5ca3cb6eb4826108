// The system device enumerator: lists the devices of every registered back end
// for a category as monikers; a moniker reads the device's properties and binds
// to a new capture source filter for it.
#pragma once

#include "platform/com/comobject.h"
#include "platform/dshow/devenum.h"
#include "platform/dshow/devices/device.h"

namespace dshow {

class DevicePropertyBag final : public ComObject<IPropertyBag> {
public:
    explicit DevicePropertyBag(std::shared_ptr<devices::CaptureDevice> device)
        : device_(std::move(device)) {}
    HRESULT Read(LPCOLESTR pszPropName, QString* pValue, IUnknown* pErrorLog) override;

private:
    std::shared_ptr<devices::CaptureDevice> device_;
};

class DeviceMoniker final : public ComObject<IMoniker> {
public:
    explicit DeviceMoniker(std::shared_ptr<devices::CaptureDevice> device)
        : device_(std::move(device)) {}
    HRESULT BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult,
                         void** ppvResult) override;
    HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override;
    HRESULT GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPWSTR* ppszDisplayName) override;

private:
    std::shared_ptr<devices::CaptureDevice> device_;
};

class SystemDeviceEnum final : public ComObject<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker,
                                  DWORD dwFlags) override;
};

} // namespace dshow
