// Applying the camera configuration: binding by display name, the missing device,
// a device without stream configuration, and the finished preview graph.
#include "vcap_fixture.h"

#include "platform/dshow/interfaces/diagnostics.h"
#include "tests/support/test_support.h"

using namespace vcaptest;
using devices::addScriptedDevice;
using devices::ScriptedDeviceSetup;

namespace {

// Sets the name, path and formats; the other fields keep their defaults, and a test changes them
// on the result before adding the device.
ScriptedDeviceSetup camera(const QString& name, const QString& path,
                           std::vector<devices::FrameFormat> formats = {}) {
    ScriptedDeviceSetup s;
    s.friendlyName = name;
    s.devicePath = path;
    s.formats = std::move(formats);
    return s;
}

using BindTest = VCapTest;

} // namespace

TEST_F(BindTest, CameraConfigurationBuildsAndRunsThePreviewGraph) {
    auto device = addScriptedDevice(camera("Microscope", "m1"));
    // The handlers must be in place before ApplyConfig, because the events are counted as soon as
    // that call returns.
    EventCounter started, changedDevice, changedCompressor;
    vc->OnStartPreview = started.handler();
    vc->OnChangeDevice = changedDevice.handler();
    vc->OnChangeCompressor = changedCompressor.handler();

    vc->ApplyConfig(cameraConfig("Microscope").get());

    EXPECT_TRUE(boxes.boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(changedDevice.count, 1);
    EXPECT_EQ(changedCompressor.count, 1);
    EXPECT_TRUE(device->isStreaming());
    EXPECT_EQ(device->openedFormat(), device->formats()[0]);

    const std::vector<FilterEntry> filters = vcaptest::filters(vc->filterGraph());
    QStringList names;
    int renderers = 0;
    for (const FilterEntry& f : filters) {
        names << f.name;
        // The comparison adds 1 or 0, so this counts the renderers by class id, whatever name the
        // graph gave them.
        renderers += f.clsid == CLSID_VideoRenderer;
    }
    EXPECT_TRUE(names.contains("MySmartTee"));
    EXPECT_TRUE(names.contains("MyBitmapGrabber"));
    EXPECT_EQ(renderers, 1);
    // Capture filter, tee, grabber and renderer. A fifth would mean that a converter or decoder
    // had slipped in between.
    EXPECT_EQ(filters.size(), 4u) << names.join(',').toStdString();
    // Checks the order of the chain as well as its members: the grabber must hang on the tee, and
    // the tee on the capture filter.
    EXPECT_EQ(upstreamOf(vc->filterGraph(), "MyBitmapGrabber"), "MySmartTee");
    // The tee's input comes straight from the capture filter, under the graph's own name.
    const QString captureName = upstreamOf(vc->filterGraph(), "MySmartTee");
    EXPECT_FALSE(captureName.isEmpty());
    EXPECT_NE(captureName, "MyDVDecoder");
    EXPECT_TRUE(vc->hasSampleGrabber());
    EXPECT_TRUE(vc->hasVideoWindow());

    // The renderer's picture sits in the control, covering it, and keeps doing so.
    ComPtr<IBaseFilter> renderer;
    // The renderer's name is not known beforehand, so the entry with its class id supplies the
    // name for the lookup.
    for (const FilterEntry& f : filters)
        if (f.clsid == CLSID_VideoRenderer)
            vc->filterGraph()->FindFilterByName(f.name.toStdWString().c_str(),
                                                renderer.ReleaseAndGetAddressOf());
    ASSERT_TRUE(renderer);
    auto diag = renderer.As<IVideoRendererDiagnostics>();
    ASSERT_TRUE(diag);
    ASSERT_NE(diag->widget(), nullptr);
    // As a child of the control, the picture has its geometry in the control's own coordinates, so
    // covering it means starting at 0, 0 with the control's full size.
    EXPECT_EQ(diag->widget()->parentWidget(), vc.get());
    EXPECT_EQ(diag->widget()->geometry(), QRect(0, 0, 100, 100));
    // Only the control is resized; the renderer's widget has to follow without another call.
    vc->resize(320, 200);
    EXPECT_EQ(diag->widget()->geometry(), QRect(0, 0, 320, 200));
    // The Previewing state alone does not prove that pictures arrive. Frames come in their own
    // time, hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return diag->framesReceived() > 0; }));
}

TEST_F(BindTest, NullConfigurationChangesNothing) {
    addScriptedDevice(camera("Microscope", "m1"));
    vc->ApplyConfig(cameraConfig("Microscope").get());
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    // Kept to compare addresses: the same pointer afterwards, with no event and no box, shows that
    // the graph was not rebuilt.
    IGraphBuilder* graph = vc->filterGraph();
    // Connected only after the first ApplyConfig, so its change event is not counted.
    EventCounter changedDevice;
    vc->OnChangeDevice = changedDevice.handler();

    vc->ApplyConfig(nullptr);
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_EQ(vc->filterGraph(), graph);
    EXPECT_EQ(changedDevice.count, 0);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(BindTest, DeviceNameNotListedShowsOneBoxWithCodeZeroAndLeavesNoGraph) {
    addScriptedDevice(camera("Microscope", "m1"));
    struct Case {
        const char* label;
        std::unique_ptr<TGraphConfig> config;
    };
    // The second row leaves the configuration untouched, so a default one must end the same way as
    // an unknown name.
    Case cases[] = {{"unknown name", cameraConfig("Microscope (2)")},
                    {"all defaults", std::make_unique<TGraphConfig>()}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both rows use the same control, so the boxes of the row before must go, and the counters
        // are made anew.
        boxes.boxes.clear();
        EventCounter changedDevice, changedCompressor;
        vc->OnChangeDevice = changedDevice.handler();
        vc->OnChangeCompressor = changedCompressor.handler();

        vc->ApplyConfig(c.config.get());

        ASSERT_EQ(boxes.boxes.size(), 1u);
        // The text is compared letter for letter, line break included. No call has failed when a
        // name is merely not found, so the code shown is 0.
        EXPECT_EQ(boxes.boxes[0].text, "Error 0.\r\nCan't create video capture filter - propably "
                                       "you havn't video capture device!");
        expectCaptureBoxes();
        EXPECT_EQ(vc->graphState(), TGraphState::NoGraph);
        // The change events come even though no device was bound, so a listener hears of the
        // failed attempt as well.
        EXPECT_EQ(changedDevice.count, 1);
        EXPECT_EQ(changedCompressor.count, 1);
        // Without a graph the later steps are silent.
        EXPECT_FALSE(vc->BuildGraph());
        EXPECT_FALSE(vc->StartPreview());
        EXPECT_FALSE(vc->GrabFrame());
        // Still the one box from ApplyConfig: the three calls above report failure by their return
        // value alone.
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
}

TEST_F(BindTest, SecondDeviceOfTheSameNameIsFoundByItsNumberedName) {
    auto first = addScriptedDevice(
        camera("Camera", "c1", {devices::makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 30)}));
    // The two devices share a display name and differ in path and rate. The first keeps the plain
    // name, and the second is listed as "Camera (2)".
    auto second = addScriptedDevice(
        camera("Camera", "c2", {devices::makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 15)}));
    vc->ApplyConfig(cameraConfig("Camera (2)").get());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_TRUE(second->isStreaming());
    EXPECT_EQ(second->startCount(), 1);
    // A count of zero shows that the first device was never started, not even for a moment on the
    // way to the second.
    EXPECT_EQ(first->startCount(), 0);
}

TEST_F(BindTest, DeviceWithoutStreamConfigurationIsBoundAfterOneBox) {
    ScriptedDeviceSetup setup = camera("Microscope", "m1");
    // The capture filter then offers no IAMStreamConfig, and asking for it gives 80004002, which
    // is E_NOINTERFACE.
    setup.streamConfig = false;
    addScriptedDevice(setup);
    EventCounter changedMode;
    vc->OnChangeVCapMode = changedMode.handler();

    vc->ApplyConfig(cameraConfig("Microscope").get());
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxTexts().join('|').toStdString();
    EXPECT_EQ(boxes.boxes[0].text, "Error 80004002: Can't find VCapture:IAMStreamConfig!");
    expectCaptureBoxes();
    // No mode could be set, so no mode change may be announced.
    EXPECT_EQ(changedMode.count, 0);
    // The graph is built on the device's own format all the same.
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);

    boxes.boxes.clear();
    vc->TearDownGraph();
    // The same binding step by itself, without the preview built after it. It reports the missing
    // interface again but still returns true and leaves the graph Bound.
    EXPECT_TRUE(vc->InitCapFilters());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Error 80004002: Can't find VCapture:IAMStreamConfig!");
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);
    EXPECT_FALSE(vc->hasVideoStreamConfig());
    EXPECT_FALSE(vc->IsDVSource());
    EXPECT_EQ(vc->VideoFormatCount(), 0);
    // Without the interface there is no current format, so its values count as zero: a real mode
    // cannot match, an all-zero one does.
    EXPECT_FALSE(vc->MatchVideoFormat(cameraMode()));
    EXPECT_TRUE(vc->MatchVideoFormat(TVCapMode{})) << "zero wanted equals zero current";
    // A graph that is only bound holds just the capture filter; tee, grabber and renderer come
    // with the build.
    EXPECT_EQ(filterNames(vc->filterGraph()).size(), 1);
}

TEST_F(BindTest, InitCapFiltersTwiceMakesTwoIndependentGraphs) {
    addScriptedDevice(camera("Microscope", "m1"));
    vc->ApplyConfig(cameraConfig("Microscope").get());
    vc->TearDownGraph();
    // Holding a reference keeps the first graph alive. Were it freed, the second could be created
    // at the same address, and the comparison below would fail for no good reason.
    ComPtr<IGraphBuilder> firstGraph(vc->filterGraph());
    ASSERT_TRUE(vc->InitCapFilters());
    EXPECT_NE(vc->filterGraph(), firstGraph.Get());
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);
    EXPECT_EQ(filterNames(vc->filterGraph()).size(), 1);
}
