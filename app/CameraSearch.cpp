// Walks the video input category of the device enumerator and reads each device's
// DevicePath and FriendlyName from its property bag.
#include "CameraSearch.h"

#include "platform/com/com.h"
#include "platform/dshow/dshow.h"

namespace {

// The USB ids of the microscope camera as they appear in a device path.
constexpr char CameraVendorId[] = "vid_055f";
// Nine characters hold an eight-character id such as "pid_c211" and its terminating zero.
constexpr char CameraProductIds[][9] = {"pid_c211", "pid_c212"};

// Both parts must occur in the path, the vendor id and one product id. The comparison is
// case-sensitive, so the ids must stand in lower case there.
bool isMicroscopeCamera(const QString& devicePath) {
    if (!devicePath.contains(QLatin1String(CameraVendorId)))
        return false;
    for (const char* productId : CameraProductIds)
        if (devicePath.contains(QLatin1String(productId)))
            return true;
    return false;
}

} // namespace

CameraSearchResult findMicroscopeCamera() {
    CameraSearchResult result;
    ComPtr<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, ICreateDevEnum::iid,
                                devEnum.releaseAndGetVoidAddressOf())))
        return result;
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE, which FAILED would let through although there is no
    // enumerator to walk; hence the comparison with S_OK.
    if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory,
                                       monikers.ReleaseAndGetAddressOf(), 0) != S_OK)
        return result;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        // A device whose properties cannot be opened is passed over and leaves the name found so
        // far as it was.
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::iid,
                                          bag.releaseAndGetVoidAddressOf())) ||
            !bag)
            continue;
        QString devicePath;
        if (FAILED(bag->Read(L"DevicePath", &devicePath, nullptr)))
            devicePath.clear();
        QString friendlyName;
        if (FAILED(bag->Read(L"FriendlyName", &friendlyName, nullptr)))
            friendlyName.clear();
        // Set before the test, so that after a search without a match the result still carries the
        // last device's name, while found stays false and path empty.
        result.name = friendlyName;
        if (isMicroscopeCamera(devicePath)) {
            result.found = true;
            result.path = devicePath;
            return result;
        }
    }
    return result;
}
