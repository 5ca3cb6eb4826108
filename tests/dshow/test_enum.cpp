// Device enumeration: categories, order (simulated presets in the order the
// environment lists them, scripted devices after), properties and their failures.
#include "graph_helpers.h"

#include <gtest/gtest.h>

using namespace dshowtest;

namespace {

// Checks what the device enumerator reports for scripted and simulated devices, and how their
// monikers bind. The list helper walks one category into plain records and turns unreadable
// properties into marker texts, so a test can compare a whole sequence of names at once. EnumTest
// holds a MediaEnvironment, which gives each test an empty set of devices to add to. The later
// tests leave the listing and bind monikers directly, to follow a device through unplugging and
// repeated binds.
struct Listed {
    QString friendlyName; // "<no bag>" / "<no name>" when unreadable
    QString devicePath;
};

// An empty result alone does not tell an empty category from a failed call; pass result to get the
// enumerator's code.
std::vector<Listed> list(const GUID& category, HRESULT* result = nullptr) {
    std::vector<Listed> out;
    ComPtr<ICreateDevEnum> devEnum;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, &devEnum), S_OK);
    ComPtr<IEnumMoniker> e;
    const HRESULT hr = devEnum->CreateClassEnumerator(category, e.ReleaseAndGetAddressOf(), 0);
    if (result)
        *result = hr;
    if (hr != S_OK)
        return out;
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
        auto moniker = ComPtr<IMoniker>::Attach(m);
        ComPtr<IPropertyBag> bag;
        Listed item;
        // A device whose properties cannot be reached still gets an entry, with an empty path, so
        // the positions of the devices after it hold.
        if (moniker->BindToStorage(nullptr, nullptr, IPropertyBag::iid,
                                   bag.releaseAndGetVoidAddressOf()) != S_OK) {
            item.friendlyName = QStringLiteral("<no bag>");
        } else {
            if (bag->Read(L"FriendlyName", &item.friendlyName, nullptr) != S_OK)
                item.friendlyName = QStringLiteral("<no name>");
            // Read whether or not the name was found; on failure the path simply stays empty.
            bag->Read(L"DevicePath", &item.devicePath, nullptr);
        }
        out.push_back(item);
    }
    return out;
}

QStringList names(const std::vector<Listed>& list) {
    QStringList names;
    for (const auto& l : list)
        names << l.friendlyName;
    return names;
}

class EnumTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so cleanup also runs when an assertion
    // ends the test early.
    MediaEnvironment env;
};

TEST_F(EnumTest, EmptyCategoriesGiveSFalseAndNoEnumerator) {
    for (const GUID& category : {CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory,
                                 CLSID_VideoCompressorCategory, CLSID_AudioCompressorCategory}) {
        ComPtr<ICreateDevEnum> devEnum;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, &devEnum), S_OK);
        // A recognisable non-null value, so the null check below shows that the call itself
        // cleared the pointer.
        IEnumMoniker* e = reinterpret_cast<IEnumMoniker*>(0x1);
        EXPECT_EQ(devEnum->CreateClassEnumerator(category, &e, 0), S_FALSE);
        EXPECT_EQ(e, nullptr);
    }
}

TEST_F(EnumTest, ScriptedDevicesKeepOrderNamesAndPropertyFailures) {
    auto make = [](const char* name, const char* path) {
        devices::ScriptedDeviceSetup s;
        s.friendlyName = QString::fromLatin1(name);
        s.devicePath = QString::fromLatin1(path);
        return s;
    };
    devices::addScriptedDevice(make("Camera", "p1"));
    // Same name as the device before it: duplicates are not merged, and the path alone tells them
    // apart.
    devices::addScriptedDevice(make("Camera", "p2"));
    devices::addScriptedDevice(make("Camera ", "p3")); // trailing blank kept
    devices::addScriptedDevice(make("   ", "p4"));     // blank name is listed as it is
    auto noBag = make("Hidden", "p5");
    noBag.propertiesReachable = false;
    devices::addScriptedDevice(noBag);
    auto noName = make("Nameless", "p6");
    noName.hasFriendlyName = false;
    devices::addScriptedDevice(noName);
    auto mic = make("Microphone", "a1");
    // Moves the device out of the video list, where it would otherwise be a seventh entry.
    mic.category = CLSID_AudioInputDeviceCategory;
    devices::addScriptedDevice(mic);

    const auto video = list(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(names(video),
              (QStringList{"Camera", "Camera", "Camera ", "   ", "<no bag>", "<no name>"}));
    ASSERT_EQ(video.size(), 6u);
    // Index 1 is the second "Camera", which shows that equal names kept the order in which they
    // were added.
    EXPECT_EQ(video[1].devicePath, "p2");
    EXPECT_EQ(video[5].devicePath, "p6"); // the path is still readable
    EXPECT_EQ(names(list(CLSID_AudioInputDeviceCategory)), QStringList{"Microphone"});
    HRESULT hr;
    // Devices in the video and audio categories must not make this one look filled.
    list(CLSID_VideoCompressorCategory, &hr);
    EXPECT_EQ(hr, S_FALSE);
}

TEST_F(EnumTest, SimulatedPresetsFollowTheEnvironmentOrderBeforeScriptedDevices) {
    // Added before the variable is set, yet expected last: the order goes by kind of device, not
    // by time.
    devices::addScriptedDevice({});
    // Five entries with stray blanks and one unknown name. The blanks are trimmed and "bogus" is
    // dropped without a gap, which leaves four presets plus the scripted device, five in all.
    qputenv("CAPTURE_SIMULATED_CAMERAS", "webcam, microscope,bogus,microscope-c212 ,dv");
    const auto video = list(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(names(video), (QStringList{"Simulated Webcam", "Simulated Microscope Camera",
                                         "Simulated Microscope Camera C212",
                                         "Simulated DV Camcorder", "Scripted Camera"}));
    ASSERT_EQ(video.size(), 5u);
    // The plain webcam must not carry the vendor id by which the two microscope presets below are
    // recognised.
    EXPECT_FALSE(video[0].devicePath.contains("vid_055f"));
    EXPECT_TRUE(video[1].devicePath.contains("vid_055f") &&
                video[1].devicePath.contains("pid_c211"));
    EXPECT_TRUE(video[2].devicePath.contains("vid_055f") &&
                video[2].devicePath.contains("pid_c212"));
    EXPECT_NE(video[1].devicePath, video[2].devicePath);

    // Changed in the middle of the test: the next enumeration must read the variable afresh and
    // drop the earlier presets.
    qputenv("CAPTURE_SIMULATED_CAMERAS", "yuy2-only,unconvertible");
    EXPECT_EQ(names(list(CLSID_VideoInputDeviceCategory)),
              (QStringList{"Simulated Microscope Camera (YUY2)",
                           "Simulated Microscope Camera (H.264)", "Scripted Camera"}));
}

TEST_F(EnumTest, UnpluggedDeviceIsNotListedAndItsMonikerNoLongerBinds) {
    auto device = devices::addScriptedDevice({});
    // Taken while the device is plugged in and kept, because an enumeration after unplug would no
    // longer yield it.
    ComPtr<IMoniker> moniker = videoMoniker(0);
    ASSERT_TRUE(moniker);
    device->unplug();
    EXPECT_TRUE(list(CLSID_VideoInputDeviceCategory).empty());
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IBaseFilter::iid,
                                    filter.releaseAndGetVoidAddressOf()),
              HRESULT_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(filter);
    device->replug();
    // The same moniker works again after replugging, so it refers to the device and not to one
    // connection of it.
    EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IBaseFilter::iid,
                                    filter.releaseAndGetVoidAddressOf()),
              S_OK);
    EXPECT_TRUE(filter);
}

TEST_F(EnumTest, EachBindGivesANewCaptureFilterNamedAfterTheDevice) {
    devices::addScriptedDevice({});
    ComPtr<IMoniker> moniker = videoMoniker(0);
    ComPtr<IBaseFilter> a, b;
    ASSERT_EQ(
        moniker->BindToObject(nullptr, nullptr, IBaseFilter::iid, a.releaseAndGetVoidAddressOf()),
        S_OK);
    ASSERT_EQ(
        moniker->BindToObject(nullptr, nullptr, IBaseFilter::iid, b.releaseAndGetVoidAddressOf()),
        S_OK);
    // Two filters for one device are separate objects, so each can be a member of a graph in its
    // own right.
    EXPECT_NE(a.Get(), b.Get());
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph), S_OK);
    EXPECT_EQ(graph->AddFilter(a.Get(), nullptr), S_OK);
    EXPECT_EQ(graph->AddFilter(b.Get(), nullptr), S_OK);
    // Both filters ask for the device's name; names are unique within a graph, so the second gets
    // a numbered suffix.
    EXPECT_EQ(filterNames(graph.Get()),
              (std::vector<std::wstring>{L"Scripted Camera", L"Scripted Camera 0001"}));
    ComPtr<IPropertyBag> bag;
    // The property bag is reached through BindToStorage, as list does; BindToObject gives the
    // filter and refuses this interface.
    EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IPropertyBag::iid,
                                    bag.releaseAndGetVoidAddressOf()),
              E_NOINTERFACE);
}

} // namespace
