// The capture control through the simulated camera's scripted faults: an abort
// stops the dead run and the next StartPreview runs the graph again, a stall shows
// as no picture while the preview runs, a lost device is told until it returns,
// and a wanted preview runs again on the return whatever stopped it. One run box
// at a time, closed by itself once the preview runs.
#include "vcap_fixture.h"

#include "vcap/CaptureError.h"

#include "platform/dshow/errors.h"
#include "tests/support/test_support.h"

#include <QSet>

#include <chrono>

using namespace vcaptest;
using namespace std::chrono_literals;

namespace {

const char* nameOf(TCameraStatus s) {
    switch (s) {
    case TCameraStatus::Ok:
        return "Ok";
    case TCameraStatus::NoPicture:
        return "NoPicture";
    case TCameraStatus::Disconnected:
        return "Disconnected";
    }
    return "?";
}

struct FaultCase {
    const char* name;
    const char* cameras;   // CAPTURE_SIMULATED_CAMERAS, times from the first start
    bool stopFirst;        // the preview stopped (a Freeze) before the fault
    TCameraStatus during;  // while the fault lasts
    bool previewingDuring; // whether the control still previews then
    bool startDuring;      // StartPreview called then (the operator's Preview)
    int aborts;            // OnAborted raised
    QStringList boxes;     // every box shown
};

class CameraFaultsTest : public VCapTest {
protected:
    void TearDown() override {
        qunsetenv("CAPTURE_SIMULATED_CAMERAS");
        VCapTest::TearDown();
    }

    // Frames reach the grabber again.
    bool framesFlow() {
        const std::uint32_t before = vc->grabberCallback()->samplesSeen();
        return testsupport::waitUntil(
            [&] { return vc->grabberCallback()->samplesSeen() - before >= 3; });
    }
};

const QString RunBox = "Error 8007048F: Cannot run preview graph!";

TEST_F(CameraFaultsTest, ScriptedFaultsEndWithTheLivePicture) {
    const FaultCase cases[] = {
        {"abort", "microscope:abort=300ms", false, TCameraStatus::NoPicture, false, true, 1, {}},
        {"stall then resume",
         "microscope:stall=300ms,resume=1800ms",
         false,
         TCameraStatus::NoPicture,
         true,
         false,
         0,
         {}},
        {"unplug then replug",
         "microscope:unplug=300ms,replug=1000ms",
         false,
         TCameraStatus::Disconnected,
         false,
         false,
         0,
         {RunBox}},
        {"unplug, Preview while away, replug",
         "microscope:unplug=300ms,replug=1100ms",
         false,
         TCameraStatus::Disconnected,
         false,
         true,
         0,
         {RunBox, RunBox}},
        // The earlier stop no longer keeps the failed start from coming back.
        {"stopped, unplug, Preview while away, replug",
         "microscope:unplug=500ms,replug=1300ms",
         true,
         TCameraStatus::Disconnected,
         false,
         true,
         0,
         {RunBox}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        qputenv("CAPTURE_SIMULATED_CAMERAS", c.cameras);
        vc = std::make_unique<TVideoCapture>();
        vc->show();
        EventCounter aborted;
        vc->OnAborted = aborted.handler();
        QSet<QString> seen; // status and running preview at each OnCameraStatus
        vc->OnCameraStatus = [&seen, v = vc.get()](QObject* sender) {
            EXPECT_EQ(sender, v);
            seen << QStringLiteral("%1 %2").arg(nameOf(v->cameraStatus()),
                                                v->previewing() ? "running" : "stopped");
        };
        vc->ApplyConfig(cameraConfig("Simulated Microscope Camera").get());
        ASSERT_TRUE(vc->previewing());
        if (c.stopFirst)
            vc->StopPreview();

        ASSERT_TRUE(testsupport::waitUntil([&] { return vc->cameraStatus() == c.during; }))
            << nameOf(vc->cameraStatus());
        EXPECT_EQ(vc->previewing(), c.previewingDuring);
        EXPECT_EQ(vc->graphState(),
                  c.previewingDuring ? TGraphState::Previewing : TGraphState::Built);
        if (c.startDuring)
            vc->StartPreview();

        ASSERT_TRUE(testsupport::waitUntil([&] {
            return vc->previewing() && vc->cameraStatus() == TCameraStatus::Ok;
        })) << nameOf(vc->cameraStatus());
        EXPECT_TRUE(framesFlow());
        testsupport::pumpEvents(300ms); // the watch has looked at the flowing frames
        EXPECT_EQ(vc->cameraStatus(), TCameraStatus::Ok);
        EXPECT_TRUE(vc->previewWanted());
        EXPECT_EQ(aborted.count, c.aborts);
        EXPECT_EQ(boxTexts(), c.boxes);
        expectCaptureBoxes();
        EXPECT_TRUE(seen.contains(QStringLiteral("%1 %2").arg(
            nameOf(c.during), c.previewingDuring ? "running" : "stopped")))
            << QStringList(seen.values()).join(", ").toStdString();
        // A run restarted by the caller's own StartPreview is not raised to it.
        const bool restartedByCaller = c.startDuring && c.during == TCameraStatus::NoPicture;
        EXPECT_EQ(seen.contains("Ok running"), !restartedByCaller);
        vc->OnCameraStatus = nullptr;
        vc->OnAborted = nullptr;
    }
}

// While the run box waits for the operator, further failed starts open no box of
// their own; the start that succeeds closes the box.
TEST_F(CameraFaultsTest, OneRunBoxAtATimeClosedOnceThePreviewRuns) {
    devices::ScriptedDeviceSetup setup;
    setup.friendlyName = "Microscope";
    setup.startResult = E_ACCESSDENIED;
    auto device = devices::addScriptedDevice(setup);
    boxes.holdOpen = 2s; // a box nested in it (the fault) ends by itself
    bool openWhileHeld = false;
    boxes.whileOpen = [&](std::size_t index) {
        if (index > 0)
            return;
        openWhileHeld = captureErrorBoxOpen("Error %x: Cannot run preview graph!");
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(vc->StartPreview());
        device->setStartResult(S_OK);
        EXPECT_TRUE(vc->StartPreview());
    };
    vc->ApplyConfig(cameraConfig("Microscope").get());
    EXPECT_TRUE(openWhileHeld);
    ASSERT_EQ(boxTexts(), QStringList{"Error 80070005: Cannot run preview graph!"});
    EXPECT_EQ(boxes.mostOpen, 1);
    EXPECT_TRUE(boxes.boxes[0].closedByProgram);
    EXPECT_FALSE(captureErrorBoxOpen());
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    boxes.whileOpen = nullptr;
}

} // namespace
