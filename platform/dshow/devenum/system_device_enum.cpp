// Device enumerator, monikers and property bags.
#include "platform/dshow/devenum/system_device_enum.h"

#include "platform/com/com.h"
#include "platform/dshow/base/enumerators.h"
#include "platform/dshow/filters/capture_source.h"

#include <cstring>

namespace dshow {

// Turns a category query into monikers: the enumerator filters devices::allDevices() by category
// and presence, and a moniker then makes a property bag or a capture source on request. Monikers
// and bags share ownership of their CaptureDevice, so the object outlives its provider's interest
// in it. The object being alive does not mean the camera is still plugged in, so presence is
// tested at listing and again at binding.
HRESULT DevicePropertyBag::Read(LPCOLESTR pszPropName, QString* pValue, IUnknown*) {
    if (!pszPropName || !pValue)
        return E_POINTER;
    const QString name = QString::fromWCharArray(pszPropName);
    // The device is asked first because it may lack even the two names handled below; *pValue
    // stays untouched on this path.
    if (!device_->hasProperty(name))
        return E_INVALIDARG;
    if (name == QLatin1String("FriendlyName"))
        *pValue = device_->friendlyName();
    else if (name == QLatin1String("DevicePath"))
        *pValue = device_->devicePath();
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT DeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riidResult, void** ppvResult) {
    if (!ppvResult)
        return E_POINTER;
    *ppvResult = nullptr;
    if (riidResult != IBaseFilter::iid && riidResult != IID_IUnknown)
        return E_NOINTERFACE;
    if (device_->category() != CLSID_VideoInputDeviceCategory)
        return E_NOINTERFACE; // only video input devices have a filter of ours
    // The device may have been unplugged since this moniker was listed.
    if (!device_->isPresent())
        return HRESULT_DEVICE_NOT_CONNECTED;
    auto filter = makeCom<CaptureSource>(device_);
    // QueryInterface takes the caller's reference; the local one goes at return, so a failed query
    // also destroys the filter.
    return filter->QueryInterface(riidResult, ppvResult);
}

HRESULT DeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) {
    if (!ppvObj)
        return E_POINTER;
    *ppvObj = nullptr;
    if (riid != IPropertyBag::iid)
        return E_NOINTERFACE;
    if (!device_->propertiesReachable())
        return E_FAIL;
    auto bag = makeCom<DevicePropertyBag>(device_);
    return bag->QueryInterface(riid, ppvObj);
}

HRESULT DeviceMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPWSTR* ppszDisplayName) {
    if (!ppszDisplayName)
        return E_POINTER;
    const std::wstring name =
        (QStringLiteral("@device:pnp:") + device_->devicePath()).toStdWString();
    // One extra element holds the terminating null, which the copy below includes: 20 characters
    // need 21 elements.
    auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((name.size() + 1) * sizeof(wchar_t)));
    if (!out)
        return E_OUTOFMEMORY;
    std::wmemcpy(out, name.c_str(), name.size() + 1);
    *ppszDisplayName = out;
    return S_OK;
}

HRESULT SystemDeviceEnum::CreateClassEnumerator(REFCLSID clsidDeviceClass,
                                                IEnumMoniker** ppEnumMoniker, DWORD) {
    if (!ppEnumMoniker)
        return E_POINTER;
    *ppEnumMoniker = nullptr;
    std::vector<ComPtr<IMoniker>> monikers;
    for (auto& device : devices::allDevices())
        if (device->category() == clsidDeviceClass && device->isPresent())
            monikers.emplace_back(makeCom<DeviceMoniker>(device));
    if (monikers.empty())
        return S_FALSE;
    *ppEnumMoniker = new SnapshotEnum<IEnumMoniker, IMoniker>(std::move(monikers));
    return S_OK;
}

} // namespace dshow
