// The preview graph end to end, with real streaming threads: the microscope
// camera through smart tee and RGB24 grabber into the renderer, conversion,
// unconvertible formats, Stop, device loss, error abort, refused Run, teardown,
// and 200 build-run-stop-teardown cycles.
#include "graph_helpers.h"

#include "platform/dshow/mediatype_util.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace dshowtest;
using testsupport::waitUntil;

namespace {

// The tests put a scripted or simulated camera first in the device list, bind it with bindCapture,
// and apart from the renderer-less test let buildPreview add the smart tee, grabber and renderer.
// After runGraph, frames arrive on streaming threads while the test thread polls counters through
// waitUntil, so the checks wait for a count and not for a fixed time. Graph events are read with
// GetEvent, and kGraphNotify is the message that tells a window one is queued. A callback has to
// outlive the graph that calls it, and results that must not change any more are read after
// stopGraph.
constexpr UINT kGraphNotify = WM_USER + 1;

// The single RGB24 format means a test can build its preview without selectFormat. The name
// becomes the filter's name in the graph, which the teardown test compares.
devices::ScriptedDeviceSetup fastRgbDevice(const char* name = "Scripted Camera") {
    devices::ScriptedDeviceSetup setup;
    setup.friendlyName = QString::fromLatin1(name);
    setup.formats = {devices::makeFormat(MEDIASUBTYPE_RGB24, 160, 120, 100)};
    return setup;
}

// The members outlive the graphs, which are locals of the test bodies, so a graph being torn down
// still finds its callback. Members are destroyed in reverse order, so env goes last.
class PreviewTest : public ::testing::Test {
protected:
    MediaEnvironment env;
    RecordingCallback cb;
};

TEST_F(PreviewTest, MicroscopeGraphDeliversRgb24FramesToGrabberAndRenderer) {
    // Set before videoMoniker(0) looks up the first camera, since the variable decides which
    // cameras are listed.
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope");
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ASSERT_TRUE(g.capture && g.config);
    ASSERT_TRUE(selectFormat(g.config.Get(), MEDIASUBTYPE_RGB24, 640, 480));
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    ASSERT_EQ(g.grabberResult, S_OK);
    ASSERT_EQ(g.previewResult, S_OK);
    // RGB24 straight from the camera: no converter in the graph.
    EXPECT_EQ(filterNames(g.graph.Get()),
              (std::vector<std::wstring>{L"Simulated Microscope Camera", L"MySmartTee",
                                         L"MyBitmapGrabber", L"Video Renderer"}));

    RecordingWindow owner;
    owner.widget()->show();
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(g.graph.As(&window), S_OK);
    // The renderer's window becomes a child of the owner before it is placed and shown, so it does
    // not appear as a top-level window first.
    window->put_Owner(static_cast<OAHWND>(owner.hwnd()));
    window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    window->SetWindowPosition(0, 0, 640, 480);
    window->put_Visible(OATRUE);
    auto renderer = dshowtest::renderer(g.graph.Get());
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->widget()->parentWidget(), owner.widget());
    EXPECT_TRUE(renderer->widget()->isVisible());

    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    // Both conditions are needed: the callback count proves the grabber's branch of the tee, the
    // painted frame proves the renderer's.
    ASSERT_TRUE(waitUntil([&] { return cb.calls() >= 12 && renderer->framesPainted() >= 1; },
                          std::chrono::seconds(20)));
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);

    // 640 pixels of 3 bytes make rows of 1920 bytes, already a multiple of four, so there is no
    // padding and a frame is 921600 bytes.
    for (LONG length : cb.lengths())
        EXPECT_EQ(length, 640 * 480 * 3);
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(g.grabber->GetConnectedMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
    // The format type has to be settled before pbFormat is read as a VIDEOINFOHEADER, hence an
    // assertion that ends the test.
    ASSERT_EQ(mt.formattype, FORMAT_VideoInfo);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 640);
    EXPECT_EQ(vih->bmiHeader.biHeight, 480);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
    // The unit is 100 ns: 10000000 / 333333 is about 30 frames a second.
    EXPECT_EQ(vih->AvgTimePerFrame, 333333);
    // GetConnectedMediaType gives the caller its own format block, so vih dangles from here on.
    dshow::freeMediaTypeContents(mt);
    // Hidden and detached while both windows exist. A Qt parent deletes its children, and owner,
    // declared after g, is destroyed before the graph.
    window->put_Visible(OAFALSE);
    window->put_Owner(0);
    EXPECT_EQ(renderer->widget()->parentWidget(), nullptr);
}

TEST_F(PreviewTest, SamplesComeNoFasterThanTheFormatsFrameRate) {
    // Sample times are stream times, the device's own; it paces itself, so
    // consecutive samples are a frame interval apart, but for a catch-up of at most
    // two frames after a stall (a busy machine): n samples span n - 3 intervals.
    struct Times final : ISampleGrabberCB {
        std::mutex m; // guards t
        std::vector<double> t;
        // Hands out itself for whatever interface is asked, without counting, because the object
        // lives on the stack.
        HRESULT QueryInterface(REFIID, void** ppv) override {
            *ppv = this;
            return S_OK;
        }
        // Fixed counts: no Release may ever lead to a deletion, as the test's scope ends the
        // object.
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
        // Runs on a streaming thread while the test thread polls count(), so both take the lock.
        HRESULT BufferCB(double time, BYTE*, LONG) override {
            std::lock_guard lock(m);
            t.push_back(time);
            return S_OK;
        }
        std::size_t count() {
            std::lock_guard lock(m);
            return t.size();
        }
    } times;
    qputenv("CAPTURE_SIMULATED_CAMERAS", "microscope");
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ASSERT_TRUE(selectFormat(g.config.Get(), MEDIASUBTYPE_RGB24, 640, 480));
    buildPreview(g, MEDIASUBTYPE_RGB24, &times);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return times.count() >= 10; }, std::chrono::seconds(20)));
    stopGraph(g.graph.Get());
    // Read without the lock: the graph has stopped, so nothing appends to t any more.
    const double span = times.t.back() - times.t.front();
    // With 10 samples the span must be at least 7 * 0.0333333 * 0.999, about 0.233 s; the factor
    // 0.999 absorbs rounding in the time stamps.
    EXPECT_GE(span, double(times.t.size() - 3) * 0.0333333 * 0.999);
    EXPECT_LT(span / double(times.t.size() - 1), 1.0); // about the rate, not stalled
}

TEST_F(PreviewTest, StopReturnsOnlyWhenNoMoreCallbacksCome) {
    auto device = devices::addScriptedDevice(fastRgbDevice());
    // The clock graph gets a camera of its own, so that running it does not start the stopped one
    // again. Cameras are listed in the order they were added, so this one is number 1.
    auto clockDevice = devices::addScriptedDevice(fastRgbDevice("Clock"));
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return cb.calls() >= 3; }));
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);
    // Closed only after Stop has returned: callbacks that arrive while it is still waiting for the
    // stream to end are legitimate.
    cb.acceptCalls = false;
    const int atStop = cb.calls();
    EXPECT_FALSE(device->isStreaming());

    // A second graph serves as a clock: while it delivers ten frames the stopped
    // one must deliver none.
    RecordingCallback clock;
    // Declared after clock, so the graph is gone before the callback it uses.
    PreviewGraph c = bindCapture(videoMoniker(1).Get());
    buildPreview(c, MEDIASUBTYPE_RGB24, &clock);
    ASSERT_EQ(runGraph(c.graph.Get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return clock.calls() >= 10; }));
    stopGraph(c.graph.Get());
    EXPECT_EQ(cb.calls(), atStop);
    EXPECT_EQ(cb.callsAfterClose.load(), 0);
}

TEST_F(PreviewTest, Yuy2OnlyCameraReachesRgb24GrabberThroughConverter) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "yuy2-only");
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ASSERT_TRUE(g.capture);
    // The refusal leaves the camera at its own current format, and the preview is built from that.
    EXPECT_FALSE(selectFormat(g.config.Get(), MEDIASUBTYPE_RGB24, 640, 480));
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    ASSERT_EQ(g.grabberResult, S_OK);
    ASSERT_EQ(g.previewResult, S_OK);
    const auto names = filterNames(g.graph.Get());
    // Only its presence is checked, not its place in the list.
    EXPECT_NE(std::find(names.begin(), names.end(), L"Color Space Converter"), names.end());
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return cb.calls() >= 3; }, std::chrono::seconds(20)));
    stopGraph(g.graph.Get());
    // The length shows that conversion took place: a YUY2 frame of this size has 2 bytes a pixel,
    // 614400 in all, against 921600 for RGB24.
    for (LONG length : cb.lengths())
        EXPECT_EQ(length, 640 * 480 * 3);
}

TEST_F(PreviewTest, UnconvertibleFormatNeverReachesTheGrabberAndLeavesNoConverter) {
    qputenv("CAPTURE_SIMULATED_CAMERAS", "unconvertible");
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ASSERT_TRUE(g.capture);
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    EXPECT_TRUE(FAILED(g.grabberResult));
    EXPECT_TRUE(FAILED(g.previewResult));
    // The tee and the grabber were added before the connection failed, so they stay. A converter
    // tried on the way must have been taken out again, and no renderer may remain either.
    EXPECT_EQ(filterNames(g.graph.Get()),
              (std::vector<std::wstring>{L"Simulated Microscope Camera (H.264)", L"MySmartTee",
                                         L"MyBitmapGrabber"}));
    AM_MEDIA_TYPE mt;
    // An unconnected grabber has no type to give, so mt holds nothing to read or free.
    EXPECT_EQ(g.grabber->GetConnectedMediaType(&mt), VFW_E_NOT_CONNECTED);
}

TEST_F(PreviewTest, UnplugQueuesDeviceLostPostsNotifyAndReturnIsReportedToo) {
    auto device = devices::addScriptedDevice(fastRgbDevice());
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    RecordingWindow window;
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(g.graph.As(&events), S_OK);
    // The message only announces that something is queued; code and parameters are fetched with
    // GetEvent.
    ASSERT_EQ(events->SetNotifyWindow(static_cast<OAHWND>(window.hwnd()), kGraphNotify, 0), S_OK);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return cb.calls() >= 2; }));

    device->unplug();
    ASSERT_TRUE(waitUntil([&] { return window.count(kGraphNotify) >= 1; }));
    LONG code;
    LONG_PTR p1, p2;
    // A timeout of 0 is enough, because the notification has already arrived.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    // The first parameter names the filter that lost its device. It is compared before
    // FreeEventParams, which gives up the event's reference to it.
    EXPECT_EQ(reinterpret_cast<IUnknown*>(p1), static_cast<IUnknown*>(g.capture.Get()));
    EXPECT_EQ(p2, 0);
    events->FreeEventParams(code, p1, p2);
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT); // reported once

    // What the control does next: stop, then try to run again.
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);
    EXPECT_EQ(runGraph(g.graph.Get()), HRESULT_DEVICE_NOT_CONNECTED);

    device->replug();
    // The window's count runs on from the unplug, so the return is the second message.
    ASSERT_TRUE(waitUntil([&] { return window.count(kGraphNotify) >= 2; }));
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    // EC_DEVICE_LOST serves both ways: a second parameter of 0 means the device went, 1 that it
    // came back.
    EXPECT_EQ(p2, 1);
    events->FreeEventParams(code, p1, p2);
    // The callback's count includes the first run, so new frames are measured from here.
    const int before = cb.calls();
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    EXPECT_TRUE(waitUntil([&] { return cb.calls() >= before + 2; }));
    stopGraph(g.graph.Get());
}

TEST_F(PreviewTest, StreamErrorQueuesErrorAbortWithItsCode) {
    auto device = devices::addScriptedDevice(fastRgbDevice());
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(g.graph.As(&events), S_OK);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return cb.calls() >= 1; }));
    device->abortStream(E_OUTOFMEMORY);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // No notify window is set here; GetEvent itself waits, for up to 5000 ms.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 5000), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    // The parameter is pointer-sized. Cutting it back to 32 bits makes the comparison independent
    // of how the negative code was widened.
    EXPECT_EQ(static_cast<HRESULT>(p1), E_OUTOFMEMORY);
    events->FreeEventParams(code, p1, p2);
    EXPECT_EQ(stopGraph(g.graph.Get()), S_OK);
}

TEST_F(PreviewTest, RunRefusedByTheDeviceReturnsItsCodeAndLeavesTheGraphStopped) {
    auto setup = fastRgbDevice();
    setup.startResult = E_ACCESSDENIED;
    auto device = devices::addScriptedDevice(setup);
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    EXPECT_EQ(runGraph(g.graph.Get()), E_ACCESSDENIED);
    ComPtr<IMediaControl> control;
    g.graph.As(&control);
    // State_Stopped is 0, so starting from -1 keeps a GetState that writes nothing from passing as
    // stopped.
    OAFilterState state = -1;
    control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    // Stopping a graph that never got to run is a success, so a caller can stop without asking for
    // the state first.
    EXPECT_EQ(control->Stop(), S_OK);
    // Refused runs can be tried again; once the device agrees the stream flows.
    device->setStartResult(S_OK);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    EXPECT_TRUE(waitUntil([&] { return cb.calls() >= 1; }));
    stopGraph(g.graph.Get());
}

TEST_F(PreviewTest, TeardownLeavesTheCaptureFilterAloneAndRebuildNamesTheSame) {
    devices::addScriptedDevice(fastRgbDevice());
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    const auto first = filterNames(g.graph.Get());
    // Camera, tee, grabber and renderer; the same RGB24 throughout needs no converter.
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    ASSERT_TRUE(waitUntil([&] { return cb.calls() >= 1; }));
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);
    removeDownstream(g.graph.Get(), g.capture.Get());
    EXPECT_EQ(filterNames(g.graph.Get()), std::vector<std::wstring>{L"Scripted Camera"});
    ComPtr<IPin> pin, peer;
    ASSERT_EQ(g.capture->FindPin(L"Capture", pin.ReleaseAndGetAddressOf()), S_OK);
    // Removing the tee must also free the camera's own pin, or the rebuild could not connect it.
    EXPECT_EQ(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);

    // These references would keep the removed filters alive; buildPreview then fills the members
    // with new ones.
    g.grabber.Reset();
    g.grabberFilter.Reset();
    g.tee.Reset();
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    // AddFilter changes a name already taken in the graph, so equal names show that no old filter
    // was left in it.
    EXPECT_EQ(filterNames(g.graph.Get()), first);
}

TEST_F(PreviewTest, ASecondGraphOnTheSameDeviceIsRefusedWhileTheFirstStreams) {
    devices::addScriptedDevice(fastRgbDevice());
    RecordingCallback other; // outlives the graph that calls it
    PreviewGraph a = bindCapture(videoMoniker(0).Get());
    // Binding and building do not claim the device; only Run does, so both graphs can be prepared
    // side by side.
    PreviewGraph b = bindCapture(videoMoniker(0).Get());
    buildPreview(a, MEDIASUBTYPE_RGB24, &cb);
    buildPreview(b, MEDIASUBTYPE_RGB24, &other);
    ASSERT_EQ(runGraph(a.graph.Get()), S_OK);
    EXPECT_EQ(runGraph(b.graph.Get()), HRESULT_DEVICE_BUSY);
    // The refusal leaves the first graph's stream alone.
    const int before = cb.calls();
    EXPECT_TRUE(waitUntil([&] { return cb.calls() >= before + 3; }));
    ASSERT_EQ(stopGraph(a.graph.Get()), S_OK);
    // Stopping the first graph frees the device, and the second runs without being rebuilt.
    ASSERT_EQ(runGraph(b.graph.Get()), S_OK);
    EXPECT_TRUE(waitUntil([&] { return other.calls() >= 1; }));
    stopGraph(b.graph.Get());
}

TEST_F(PreviewTest, RendererKeepsOneFrameWaitingWhenPaintingFallsBehind) {
    devices::addScriptedDevice(fastRgbDevice());
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
    RecordingWindow owner;
    owner.widget()->show();
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(g.graph.As(&window), S_OK);
    window->put_Owner(static_cast<OAHWND>(owner.hwnd()));
    window->SetWindowPosition(0, 0, 320, 240);
    window->put_Visible(OATRUE);
    auto renderer = dshowtest::renderer(g.graph.Get());
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    // The GUI thread is busy (no event loop) while frames arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline ends the loop if frames stop coming; the assertion after it then reports the
    // failure.
    while (renderer->framesReceived() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(renderer->framesReceived(), 20);
    ASSERT_TRUE(waitUntil([&] { return renderer->framesPainted() >= 1; }));
    stopGraph(g.graph.Get());
    // Twenty frames came in while nobody painted; they were replaced, not queued.
    EXPECT_LE(renderer->framesPainted(), 4);
}

TEST_F(PreviewTest, GraphWithoutRendererOffersNoVideoWindow) {
    devices::addScriptedDevice(fastRgbDevice());
    PreviewGraph g = bindCapture(videoMoniker(0).Get());
    ComPtr<IVideoWindow> window;
    // The graph offers IVideoWindow on behalf of a renderer, and only the camera is in it so far.
    EXPECT_EQ(g.graph.As(&window), E_NOINTERFACE);
    EXPECT_FALSE(window);
}

TEST_F(PreviewTest, TwoHundredBuildRunStopTeardownCycles) {
    auto device = devices::addScriptedDevice(fastRgbDevice());
    // Counted before owner exists, so owner's widget is the one extra expected at the end.
    const int widgetsBefore = QApplication::allWidgets().size();
    RecordingWindow owner;
    for (int i = 0; i < 200; ++i) {
        // Declared before g, so in each cycle the callback outlives its graph, even when an
        // assertion leaves the loop early.
        RecordingCallback cycleCb;
        PreviewGraph g = bindCapture(videoMoniker(0).Get());
        ASSERT_TRUE(g.capture);
        buildPreview(g, MEDIASUBTYPE_RGB24, &cycleCb);
        ASSERT_EQ(g.previewResult, S_OK);
        ComPtr<IVideoWindow> window;
        ASSERT_EQ(g.graph.As(&window), S_OK);
        window->put_Owner(static_cast<OAHWND>(owner.hwnd()));
        ComPtr<IMediaEventEx> events;
        g.graph.As(&events);
        events->SetNotifyWindow(static_cast<OAHWND>(owner.hwnd()), kGraphNotify, 0);
        ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
        ASSERT_TRUE(waitUntil([&] { return cycleCb.calls() >= 1; }));
        ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);
        window->put_Visible(OAFALSE);
        window->put_Owner(0);
        // Interfaces obtained from the graph hold references to it, so they go first; otherwise
        // the reset of g.graph below would not be the last release.
        window.Reset();
        events.Reset();
        removeDownstream(g.graph.Get(), g.capture.Get());
        ASSERT_EQ(filterNames(g.graph.Get()).size(), 1u);
        // The control releases the graph before its filters.
        g.graph.Reset();
        g.builder.Reset();
        g.capture.Reset();
        g.config.Reset();
        g.grabber.Reset();
        g.grabberFilter.Reset();
        g.tee.Reset();
    }
    // Handles what is still pending in the event loop before the widgets are counted.
    testsupport::pumpEvents();
    // Every renderer made its widget; none is left.
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore + 1);
    EXPECT_FALSE(device->isStreaming());
}

} // namespace
