// The shared device lists: numbering of same-named devices, names left out,
// lookup of a display name, renumbering on refresh, emptying on destruction.
#include "vcap_fixture.h"

#include "vcap/DeviceLists.h"

using namespace vcaptest;
using devices::addScriptedDevice;
using devices::ScriptedDeviceSetup;

namespace {

// Fills the shared device lists from scripted devices and checks the display names they get and
// the monikers found by those names. Devices must be registered before RefreshDeviceLists, which
// rebuilds the lists; FindDeviceMoniker then looks a name up in one of them. Since friendly names
// may repeat, each device gets its own path, and reading that path back through the moniker tells
// which device was found. The lists belong to no single control, yet destroying one empties them.
ScriptedDeviceSetup named(const QString& name, const QString& path) {
    ScriptedDeviceSetup s;
    s.friendlyName = name;
    s.devicePath = path;
    return s;
}

QStringList displayNames(const TCapDeviceList& list) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.item(i)->DisplayName;
    return names;
}

// Reads the path from the moniker's property bag. A null moniker or a bag that cannot be bound
// gives an empty string.
QString pathOf(const ComPtr<IMoniker>& moniker) {
    ComPtr<IPropertyBag> bag;
    if (!moniker || moniker->BindToStorage(nullptr, nullptr, IID_OF<IPropertyBag>(),
                                           bag.releaseAndGetVoidAddressOf()) != S_OK)
        return {};
    QString path;
    bag->Read(L"DevicePath", &path, nullptr);
    return path;
}

using DeviceListsTest = VCapTest;

} // namespace

TEST_F(DeviceListsTest, SameNamesAreNumberedAndUnnamedDevicesLeftOut) {
    addScriptedDevice(named("Camera", "p1"));
    addScriptedDevice(named("Camera", "p2"));
    addScriptedDevice(named(" \t ", "blank"));
    addScriptedDevice(named("camera", "lower"));
    addScriptedDevice(named("Cam ", "trail1"));
    // Registered after other names to show that the count runs per name and not per neighbour: p1
    // is "Camera", p2 "Camera (2)" and this one "Camera (3)".
    addScriptedDevice(named("Camera", "p3"));
    addScriptedDevice(named("Cam ", "trail2"));
    ScriptedDeviceSetup noName = named("Hidden", "noname");
    noName.hasFriendlyName = false;
    addScriptedDevice(noName);
    ScriptedDeviceSetup noBag = named("Camera", "nobag");
    noBag.propertiesReachable = false;
    addScriptedDevice(noBag);
    ScriptedDeviceSetup audio = named("Camera", "mic");
    // Another category means another list with its own numbering, so this is plain "Camera" among
    // the audio devices.
    audio.category = CLSID_AudioInputDeviceCategory;
    addScriptedDevice(audio);

    RefreshDeviceLists();
    EXPECT_EQ(displayNames(*VideoDevices),
              QStringList({"Camera", "Camera (2)", "camera", "Cam ", "Camera (3)", "Cam  (2)"}));
    // The trailing space is kept, which is why the second such device reads "Cam  (2)" with two
    // spaces.
    EXPECT_EQ(VideoDevices->item(3)->FriendlyName, "Cam ");
    EXPECT_EQ(displayNames(*AudioDevices), QStringList({"Camera"}));
    EXPECT_EQ(VideoCompressors->count(), 0);
    EXPECT_EQ(AudioCompressors->count(), 0);

    struct Case {
        const char* name;
        const char* path; // "" : no moniker
    } cases[] = {
        {"Camera", "p1"}, {"Camera (2)", "p2"}, {"Camera (3)", "p3"},   {"camera", "lower"},
        {"CAMERA", ""},   {"Camera (4)", ""},   {"Cam  (2)", "trail2"}, {"", ""},
        {"Hidden", ""}};
    for (const Case& c : cases) {
        ComPtr<IMoniker> moniker;
        FindDeviceMoniker(*VideoDevices, c.name, moniker);
        EXPECT_EQ(pathOf(moniker), c.path) << c.name;
        // Checked apart from the path, since pathOf also returns an empty string for a moniker
        // whose bag cannot be bound.
        EXPECT_EQ(static_cast<bool>(moniker), *c.path != 0) << c.name;
    }
}

TEST_F(DeviceListsTest, RefreshRenumbersFromScratch) {
    addScriptedDevice(named("Camera", "p1"));
    addScriptedDevice(named("Camera", "p2"));
    RefreshDeviceLists();
    EXPECT_EQ(displayNames(*VideoDevices), QStringList({"Camera", "Camera (2)"}));

    // With p1 gone, p2 moves from "Camera (2)" to "Camera", so a display name kept across a
    // refresh may mean another device.
    devices::removeScriptedDevices();
    addScriptedDevice(named("Camera", "p2"));
    RefreshDeviceLists();
    EXPECT_EQ(displayNames(*VideoDevices), QStringList({"Camera"}));
    ComPtr<IMoniker> moniker;
    FindDeviceMoniker(*VideoDevices, "Camera", moniker);
    EXPECT_EQ(pathOf(moniker), "p2");
    FindDeviceMoniker(*VideoDevices, "Camera (2)", moniker);
    EXPECT_FALSE(moniker) << "a lookup that fails clears what the moniker held";
}

TEST_F(DeviceListsTest, NoDevicesGiveEmptyListsAndNoMoniker) {
    RefreshDeviceLists();
    EXPECT_EQ(VideoDevices->count(), 0);
    ComPtr<IMoniker> moniker;
    FindDeviceMoniker(*VideoDevices, "Scripted Camera", moniker);
    EXPECT_FALSE(moniker);
}

TEST_F(DeviceListsTest, DestroyingAnyControlEmptiesTheSharedLists) {
    addScriptedDevice(named("Camera", "p1"));
    // "Mic" is just a name: the category is left at its default, so the device lands in
    // VideoDevices and makes the count 2.
    addScriptedDevice(named("Mic", "m1")).get();
    RefreshDeviceLists();
    auto other = std::make_unique<TVideoCapture>();
    ASSERT_EQ(VideoDevices->count(), 2);
    // The fixture's own control is still alive here, so the lists are emptied by the first control
    // to go, not the last.
    other.reset();
    EXPECT_EQ(VideoDevices->count(), 0);
    EXPECT_EQ(AudioDevices->count(), 0);
}
