// Enumeration of the capture device categories into the shared device lists.
#include "DeviceLists.h"

#include "platform/com/com.h"
#include "platform/dshow/uuids.h"

TCapDeviceList* VideoDevices = nullptr;
TCapDeviceList* AudioDevices = nullptr;
TCapDeviceList* VideoCompressors = nullptr;
TCapDeviceList* AudioCompressors = nullptr;

namespace {

// The lists live from before the first window to after the last one; tying them
// to one static object keeps that order without anyone having to call in.
struct DeviceListsUnit {
    DeviceListsUnit() {
        VideoDevices = new TCapDeviceList;
        AudioDevices = new TCapDeviceList;
        VideoCompressors = new TCapDeviceList;
        AudioCompressors = new TCapDeviceList;
    }
    ~DeviceListsUnit() {
        for (TCapDeviceList** list :
             {&VideoDevices, &AudioDevices, &VideoCompressors, &AudioCompressors}) {
            delete *list;
            *list = nullptr;
        }
    }
} g_deviceListsUnit;

// Blanks and control characters off both ends, as a name is judged empty.
QString trimControls(const QString& text) {
    int first = 0;
    int last = text.size() - 1;
    while (first <= last && text[first].unicode() <= 32)
        ++first;
    while (last >= first && text[last].unicode() <= 32)
        --last;
    return text.mid(first, last - first + 1);
}

} // namespace

void EnumDevices(const CLSID& category, TCapDeviceList& list) {
    list.clear();
    ComPtr<ICreateDevEnum> devEnum;
    if (CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_OF<ICreateDevEnum>(),
                         devEnum.releaseAndGetVoidAddressOf()) != S_OK)
        return;
    ComPtr<IEnumMoniker> monikers;
    if (devEnum->CreateClassEnumerator(category, monikers.ReleaseAndGetAddressOf(), 0) != S_OK ||
        !monikers)
        return;

    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (moniker->BindToStorage(nullptr, nullptr, IID_OF<IPropertyBag>(),
                                   bag.releaseAndGetVoidAddressOf()) != S_OK ||
            !bag)
            continue;
        // A device without a readable name gets an empty one and is left out below.
        QString name;
        bag->Read(L"FriendlyName", &name, nullptr);
        if (trimControls(name).isEmpty())
            continue;
        int n = 1;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->FriendlyName == name)
                ++n;
        const QString displayName = n > 1 ? name + QStringLiteral(" (%1)").arg(n) : name;
        list.add(std::make_unique<TCapDeviceInfo>(name, displayName, moniker.Get()));
    }
}

void RefreshDeviceLists() {
    EnumDevices(CLSID_VideoInputDeviceCategory, *VideoDevices);
    EnumDevices(CLSID_AudioInputDeviceCategory, *AudioDevices);
    EnumDevices(CLSID_VideoCompressorCategory, *VideoCompressors);
    EnumDevices(CLSID_AudioCompressorCategory, *AudioCompressors);
}

void ClearDeviceLists() {
    VideoDevices->clear();
    AudioDevices->clear();
    VideoCompressors->clear();
    AudioCompressors->clear();
}

void FindDeviceMoniker(const TCapDeviceList& list, const QString& name, ComPtr<IMoniker>& moniker) {
    moniker.Reset();
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->DisplayName == name) {
            moniker = list.item(i)->Moniker;
            return;
        }
}
