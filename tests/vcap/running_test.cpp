// Running the graph and its events: start twice, Run refused and retried, the
// device unplugged, an error abort that stops the dead run, several events in one
// message, and a notification after teardown.
#include "vcap_fixture.h"

#include "vcap/CaptureMessages.h"

#include "platform/dshow/errors.h"
#include "tests/support/test_support.h"

#include <functional>

using namespace vcaptest;
using devices::addScriptedDevice;
using devices::ScriptedDeviceSetup;

namespace {

// The name is what cameraConfig("Microscope") refers to in the tests, so the two must stay the
// same.
ScriptedDeviceSetup microscope() {
    ScriptedDeviceSetup s;
    s.friendlyName = "Microscope";
    return s;
}

using RunningTest = VCapTest;

} // namespace

// ApplyConfig starts the preview itself, so the handlers are attached before it to see that first
// start. A second StartPreview reports success but raises no event and leaves the device's start
// count at 1.
TEST_F(RunningTest, StartPreviewTwiceRunsOnce) {
    auto device = addScriptedDevice(microscope());
    EventCounter started, stopped;
    vc->OnStartPreview = started.handler();
    vc->OnStopPreview = stopped.handler();
    vc->ApplyConfig(cameraConfig("Microscope").get());
    ASSERT_EQ(started.count, 1);
    EXPECT_TRUE(vc->StartPreview());
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(device->startCount(), 1);

    EXPECT_TRUE(vc->StopPreview());
    EXPECT_EQ(stopped.count, 1);
    // Stopping keeps the graph built. A second stop returns false and raises no further event.
    EXPECT_EQ(vc->graphState(), TGraphState::Built);
    EXPECT_FALSE(device->isStreaming());
    EXPECT_FALSE(vc->StopPreview()) << "not previewing";
    EXPECT_EQ(stopped.count, 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RunningTest, RunRefusedShowsOneBoxAndIsRetriedWithoutRebuilding) {
    ScriptedDeviceSetup setup = microscope();
    // The device refuses to start with this code, and it has to reappear in the box text as
    // 80070005.
    setup.startResult = E_ACCESSDENIED;
    auto device = addScriptedDevice(setup);
    EventCounter started;
    vc->OnStartPreview = started.handler();
    vc->ApplyConfig(cameraConfig("Microscope").get());

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Error 80070005: Cannot run preview graph!");
    expectCaptureBoxes();
    // A refused run falls back to Built rather than tearing the graph down, which is what makes
    // the retry below possible.
    EXPECT_EQ(vc->graphState(), TGraphState::Built);
    EXPECT_EQ(started.count, 0);
    EXPECT_FALSE(device->isStreaming());
    EXPECT_EQ(device->startCount(), 0) << "a refused start is not counted";

    // Holding this reference across the retry keeps the filter alive, so a rebuilt graph could not
    // put a new filter at the same address and pass the comparison.
    ComPtr<IBaseFilter> tee;
    vc->filterGraph()->FindFilterByName(L"MySmartTee", tee.ReleaseAndGetAddressOf());
    device->setStartResult(S_OK);
    EXPECT_TRUE(vc->StartPreview());
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    EXPECT_EQ(device->startCount(), 1);
    ComPtr<IBaseFilter> sameTee;
    vc->filterGraph()->FindFilterByName(L"MySmartTee", sameTee.ReleaseAndGetAddressOf());
    EXPECT_EQ(tee, sameTee) << "the graph was not rebuilt";
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(RunningTest, UnpluggedDeviceStopsThePreviewAndGetsOneRestart) {
    auto device = addScriptedDevice(microscope());
    vc->ApplyConfig(cameraConfig("Microscope").get());
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    QStringList order;
    // Attached after the preview is running, so the list holds only what the unplug causes.
    vc->OnDeviceLost = [&](QObject* sender) {
        EXPECT_EQ(sender, vc.get());
        order << "lost";
    };
    vc->OnStopPreview = [&](QObject*) { order << "stopped"; };
    vc->OnStartPreview = [&](QObject*) { order << "started"; };

    device->unplug();
    // The box comes from the failed restart, the last step of handling the loss. The pump after it
    // gives a second attempt the chance to show itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !boxes.boxes.empty(); }));
    testsupport::pumpEvents();
    // The loss is announced before the stop. No "started" follows, because the one restart is
    // refused while the device is away.
    EXPECT_EQ(order, QStringList({"lost", "stopped"}));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Error 8007048F: Cannot run preview graph!");
    expectCaptureBoxes();
    EXPECT_EQ(vc->graphState(), TGraphState::Built);

    // The device's return is the same event: this time the restart succeeds.
    device->replug();
    // Called without waiting for the control to handle the return by itself.
    EXPECT_TRUE(vc->StartPreview());
    EXPECT_EQ(vc->graphState(), TGraphState::Previewing);
    // The handlers use this test's locals; the control outlives them.
    vc->OnDeviceLost = vc->OnStopPreview = vc->OnStartPreview = nullptr;
}

// The restart after an unplug fails with its box; the device's return, the same
// event, finds the preview stopped and runs it again by itself, cycle after cycle.
TEST_F(RunningTest, ReplugRunsTheStoppedPreviewAgain) {
    auto device = addScriptedDevice(microscope());
    vc->ApplyConfig(cameraConfig("Microscope").get());
    ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
    EventCounter started, lost;
    // The counter misses the start made by ApplyConfig, so after each cycle it equals the number
    // of restarts that succeeded.
    vc->OnStartPreview = started.handler();
    vc->OnDeviceLost = lost.handler();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        device->unplug();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return boxes.boxes.size() == std::size_t(cycle); }));
        testsupport::pumpEvents();
        EXPECT_EQ(boxes.boxes.back().text, "Error 8007048F: Cannot run preview graph!");
        EXPECT_EQ(vc->graphState(), TGraphState::Built);
        EXPECT_FALSE(device->isStreaming());

        device->replug();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return vc->graphState() == TGraphState::Previewing; }));
        EXPECT_EQ(started.count, cycle);
        // Going away and coming back both raise OnDeviceLost, so the third cycle ends at 6.
        EXPECT_EQ(lost.count, 2 * cycle);
        // The state alone could claim a preview without a picture; three further frames prove that
        // the stream really runs.
        const int before = device->framesDelivered();
        EXPECT_TRUE(testsupport::waitUntil([&] { return device->framesDelivered() >= before + 3; }))
            << "frames flow again";
    }
    EXPECT_EQ(boxes.boxes.size(), 3u) << "one box per unplug, none on a return";
    expectCaptureBoxes();
}

// The return runs only a preview that the loss stopped and nobody stopped since.
TEST_F(RunningTest, ReplugLeavesAPreviewStoppedOnPurposeStopped) {
    // One row per history: whether the preview ran at the unplug, what happens while the device is
    // away, and the state expected after its return.
    struct Case {
        const char* what;
        bool previewingAtUnplug;
        std::function<void(TVideoCapture&)> meanwhile;
        TGraphState after;
    };
    const Case cases[] = {
        {"nothing in between", true, [](TVideoCapture&) {}, TGraphState::Previewing},
        {"stopped (Freeze) while away", true, [](TVideoCapture& c) { c.StopPreview(); },
         TGraphState::Built},
        {"WantPreview off", true, [](TVideoCapture& c) { c.SetWantPreview(false); },
         TGraphState::Built},
        {"not previewing when unplugged", false, [](TVideoCapture&) {}, TGraphState::Built},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with a new device; the one from the case before must not be found under
        // the same name.
        devices::removeScriptedDevices();
        auto device = addScriptedDevice(microscope());
        vc->ApplyConfig(cameraConfig("Microscope").get());
        ASSERT_EQ(vc->graphState(), TGraphState::Previewing);
        // Stopped before the loss, so the loss did not stop it and the return has nothing to
        // resume.
        if (!c.previewingAtUnplug)
            vc->StopPreview();
        EventCounter lost;
        vc->OnDeviceLost = lost.handler();
        device->unplug();
        ASSERT_TRUE(testsupport::waitUntil([&] { return lost.count == 1; }));
        // Lets the control finish the failed restart first, so that the step in between acts on a
        // preview already stopped by the loss.
        testsupport::pumpEvents();
        c.meanwhile(*vc);
        device->replug();
        ASSERT_TRUE(testsupport::waitUntil([&] { return lost.count == 2; }));
        // The event counter reaches 2 before the control need have finished with the event. The
        // pump lets a due restart complete and an unwanted one become visible.
        testsupport::pumpEvents(std::chrono::milliseconds(20));
        EXPECT_EQ(vc->graphState(), c.after);
        EXPECT_EQ(device->isStreaming(), c.after == TGraphState::Previewing);
        // The counter is local to this round while the control lives on, so the handler is
        // removed. The next line undoes the case that switched the preview off.
        vc->OnDeviceLost = nullptr;
        vc->SetWantPreview(true);
    }
}

// The control no longer claims to preview a stream that has ended: the dead run is
// stopped, OnAborted raised, and nothing restarts it until the operator's Preview.
TEST_F(RunningTest, ErrorAbortIsPassedOnAndStopsTheDeadRun) {
    auto device = addScriptedDevice(microscope());
    vc->ApplyConfig(cameraConfig("Microscope").get());
    EventCounter aborted, stopped, started;
    vc->OnAborted = aborted.handler();
    vc->OnStopPreview = stopped.handler();
    vc->OnStartPreview = started.handler();
    device->abortStream(E_FAIL);
    ASSERT_TRUE(testsupport::waitUntil([&] { return aborted.count > 0; }));
    // Long enough for a second abort event or an automatic restart to appear, both of which the
    // counts below rule out.
    testsupport::pumpEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(aborted.count, 1);
    EXPECT_EQ(stopped.count, 1) << "the dead run is stopped";
    EXPECT_EQ(started.count, 0) << "and not restarted by itself";
    EXPECT_EQ(vc->graphState(), TGraphState::Built);
    EXPECT_EQ(vc->cameraStatus(), TCameraStatus::NoPicture);
    // The wish for a preview survives the abort although the graph is only built. Together with
    // the missing picture this tells a broken run from one stopped on purpose.
    EXPECT_TRUE(vc->previewWanted());
    EXPECT_FALSE(vc->GrabFrame()) << "no frame will come";
    EXPECT_TRUE(boxes.boxes.empty());

    EXPECT_TRUE(vc->StartPreview());
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(vc->cameraStatus(), TCameraStatus::Ok);
    // One start from ApplyConfig and one from the StartPreview above; the abort added none.
    EXPECT_EQ(device->startCount(), 2);
    const int before = device->framesDelivered();
    EXPECT_TRUE(testsupport::waitUntil([&] { return device->framesDelivered() >= before + 3; }));
    EXPECT_TRUE(boxes.boxes.empty());
    vc->OnAborted = vc->OnStopPreview = vc->OnStartPreview = nullptr;
}

TEST_F(RunningTest, OneNotificationDrainsEveryQueuedEvent) {
    addScriptedDevice(microscope());
    vc->ApplyConfig(cameraConfig("Microscope").get());
    EventCounter aborted, lost;
    vc->OnAborted = aborted.handler();
    vc->OnDeviceLost = lost.handler();
    // The sink belongs to the control's own graph, so the events go into the queue that the
    // control reads.
    auto sink = ComPtr<IGraphBuilder>(vc->filterGraph()).As<IMediaEventSink>();
    ASSERT_TRUE(sink);
    sink->Notify(EC_ERRORABORT, E_FAIL, 0);
    sink->Notify(EC_COMPLETE, S_OK, 0);
    sink->Notify(EC_ERRORABORT, E_FAIL, 0);
    // Two events of other kinds stand among the aborts: they must neither end the draining early
    // nor raise one of the counted events.
    sink->Notify(EC_DISPLAY_CHANGED, 0, 0);

    // Handled at once, before the queued notifications arrive.
    SendMessage(vc->Handle(), WM_GRAPHNOTIFY, 0, 0);
    // SendMessage returns only after the handler has run, so a single message has taken all four
    // events. The second abort is still passed on although the first has already stopped the run.
    EXPECT_EQ(aborted.count, 2);
    EXPECT_EQ(lost.count, 0);
    testsupport::pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(aborted.count, 2) << "the later notifications find the queue empty";
    EXPECT_EQ(vc->graphState(), TGraphState::Built) << "the first abort stopped the run";
}

TEST_F(RunningTest, NotificationAfterTeardownDoesNothing) {
    addScriptedDevice(microscope());
    vc->ApplyConfig(cameraConfig("Microscope").get());
    EventCounter aborted;
    vc->OnAborted = aborted.handler();
    // Fetched before the teardown, since the control gives up its graph there. This reference
    // keeps the sink usable for the late notification.
    auto sink = ComPtr<IGraphBuilder>(vc->filterGraph()).As<IMediaEventSink>();
    vc->TearDownGraph();
    sink->Notify(EC_ERRORABORT, E_FAIL, 0);
    SendMessage(vc->Handle(), WM_GRAPHNOTIFY, 0, 0);
    testsupport::pumpEvents();
    EXPECT_EQ(aborted.count, 0);
    // Teardown goes further back than a stop, to Bound instead of Built, and the late message must
    // not change that.
    EXPECT_EQ(vc->graphState(), TGraphState::Bound);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RunningTest, DestroyingThePreviewingControlStopsTheDevice) {
    auto device = addScriptedDevice(microscope());
    vc->ApplyConfig(cameraConfig("Microscope").get());
    ASSERT_TRUE(device->isStreaming());
    // The control is destroyed in mid-preview with no StopPreview. The device must be idle as soon
    // as this returns, as no events are pumped before the check.
    vc.reset();
    EXPECT_FALSE(device->isStreaming());
    EXPECT_TRUE(boxes.boxes.empty());
}
