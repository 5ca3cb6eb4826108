// Building and taking down the preview graph: names in the graph, idempotent
// build, teardown to the capture filter, rebuild, and the build's variants.
#include "vcap_fixture.h"

#include "platform/dshow/interfaces/diagnostics.h"
#include "tests/support/test_support.h"

using namespace vcaptest;
using devices::addScriptedDevice;
using devices::makeFormat;
using devices::ScriptedDeviceSetup;

namespace {

// Runs the capture control against one scripted camera and compares graph state, filter names and
// error boxes before and after each step. The camera is registered before ApplyConfig, which finds
// it by name, builds the graph and starts the preview if wanted. Graph states fall back from
// Previewing or Built to Bound on teardown, and BuildGraph climbs from Bound to Built without
// running anything. The variants switch off bitmaps or preview, or offer a format the grabber or
// the preview cannot use.
ScriptedDeviceSetup microscope(std::vector<devices::FrameFormat> formats = {}) {
    ScriptedDeviceSetup s;
    s.friendlyName = "Microscope";
    s.formats = std::move(formats);
    return s;
}

using BuildTest = VCapTest;

} // namespace

TEST_F(BuildTest, BuildIsIdempotentAndTeardownLeavesTheCaptureFilter) {
    addScriptedDevice(microscope());
    vc->ApplyConfig(cameraConfig("Microscope").get());
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    const QStringList built = filterNames(vc->filterGraph());
    // The capture filter's name is read from the graph, as the filter feeding the tee, so the
    // check after teardown does not depend on how the control names it.
    const QString captureName = upstreamOf(vc->filterGraph(), "MySmartTee");
    ComPtr<IBaseFilter> tee;
    // Holding this reference keeps the tee alive, so a rebuilt tee could not reuse its address and
    // pass the pointer comparison below by accident.
    vc->filterGraph()->FindFilterByName(L"MySmartTee", tee.ReleaseAndGetAddressOf());

    EXPECT_TRUE(vc->BuildGraph());
    EXPECT_EQ(filterNames(vc->filterGraph()), built);
    ComPtr<IBaseFilter> sameTee;
    vc->filterGraph()->FindFilterByName(L"MySmartTee", sameTee.ReleaseAndGetAddressOf());
    EXPECT_EQ(tee, sameTee) << "nothing is rebuilt";

    EventCounter stopped;
    vc->OnStopPreview = stopped.handler();
    vc->TearDownGraph();
    EXPECT_EQ(stopped.count, 1) << "a running graph is stopped first";
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);
    EXPECT_EQ(filterNames(vc->filterGraph()), QStringList{captureName});
    EXPECT_FALSE(vc->hasSampleGrabber());
    EXPECT_FALSE(vc->hasVideoWindow());
    vc->TearDownGraph(); // nothing built: nothing happens
    EXPECT_EQ(stopped.count, 1);

    // Rebuilding gives Built, not Previewing: BuildGraph connects the filters but leaves starting
    // the run to others.
    ASSERT_TRUE(vc->BuildGraph());
    EXPECT_EQ(vc->graphState(), TGraphState::Built);
    EXPECT_EQ(filterNames(vc->filterGraph()), built) << "the same names as the first time";
    EXPECT_TRUE(vc->hasSampleGrabber());
    EXPECT_TRUE(boxes.boxes.empty()) << boxTexts().join('|').toStdString();
}

TEST_F(BuildTest, GrabberRefusedGivesOneBoxAndAPreviewWithoutIt) {
    // Nothing delivers 8-bit frames, so the grabber cannot be connected.
    auto device = addScriptedDevice(microscope());
    auto cfg = cameraConfig("Microscope");
    cfg->BitmapPixelFormat = pf8bit;
    vc->ApplyConfig(cfg.get());

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Can't install SampleGrabber. Probably wrong color depth used?");
    expectCaptureBoxes();
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    // The refused grabber stays in the graph unconnected, so hasSampleGrabber is true although the
    // filter has nothing upstream.
    EXPECT_TRUE(vc->hasSampleGrabber());
    EXPECT_EQ(upstreamOf(vc->filterGraph(), "MyBitmapGrabber"), "");

    // A grab can be armed, but no sample ever reaches the callback.
    EventCounter rendered;
    vc->OnFrameRendered = rendered.handler();
    EXPECT_TRUE(vc->GrabFrame());
    const int delivered = device->framesDelivered();
    // Waiting for three more frames after the grab was armed shows that the camera is running, so
    // a count of zero below is not merely a check made too early.
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->framesDelivered() >= delivered + 3; }));
    testsupport::pumpEvents();
    EXPECT_EQ(rendered.count, 0);
    // The request stays armed because no sample came to use it up.
    EXPECT_TRUE(vc->grabberCallback()->wantFrame());
}

TEST_F(BuildTest, UnconvertibleCameraCannotBePreviewed) {
    auto device = addScriptedDevice(microscope({makeFormat(MEDIASUBTYPE_H264, 640, 480, 30)}));
    vc->ApplyConfig(cameraConfig("Microscope").get());
    EXPECT_EQ(boxTexts(),
              QStringList({"Can't install SampleGrabber. Probably wrong color depth used?",
                           "Can't render preview stream!"}));
    expectCaptureBoxes();
    // With the preview refused as well, the control falls back to Bound, and the grabber goes with
    // the rest of the graph. In the test above the preview worked, so the grabber stayed.
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);
    EXPECT_FALSE(vc->hasSampleGrabber());
    EXPECT_FALSE(device->isStreaming());
    EXPECT_FALSE(vc->GrabFrame());
}

TEST_F(BuildTest, WithoutBitmapsThePreviewComesStraightFromTheTee) {
    addScriptedDevice(microscope());
    auto cfg = cameraConfig("Microscope");
    cfg->WantBitmaps = false;
    vc->ApplyConfig(cfg.get());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_FALSE(vc->hasSampleGrabber());
    EXPECT_FALSE(filterNames(vc->filterGraph()).contains("MyBitmapGrabber"));
    // The tee, the capture filter and one filter for the picture. Without a preview the last one
    // is missing too, which gives the two names in the next test.
    EXPECT_EQ(filters(vc->filterGraph()).size(), 3u);
    EXPECT_FALSE(vc->GrabFrame());
}

TEST_F(BuildTest, WithoutPreviewTheGraphIsBuiltButNotRun) {
    auto device = addScriptedDevice(microscope());
    auto cfg = cameraConfig("Microscope");
    cfg->WantPreview = false;
    EventCounter started;
    vc->OnStartPreview = started.handler();
    vc->ApplyConfig(cfg.get());
    EXPECT_TRUE(boxes.boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(vc->graphState(), TGraphState::Built);
    EXPECT_EQ(started.count, 0);
    EXPECT_EQ(device->startCount(), 0);
    const QStringList names = filterNames(vc->filterGraph());
    EXPECT_EQ(names.size(), 2) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains("MySmartTee"));
    // The configuration still asks for bitmaps, but the grabber sits on the preview branch and is
    // not added without it.
    EXPECT_FALSE(vc->hasSampleGrabber());
}
