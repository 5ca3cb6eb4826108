// The V4L2 back end under the real media graph, built as the capture control
// builds its preview: the camera is found by the USB ids in its device path,
// streams RGB24, an unplug and return queue EC_DEVICE_LOST twice and a restart
// resumes the preview; a stalled camera queues EC_ERRORABORT.
#include "tests/dshow/graph_helpers.h"
#include "tests/v4l2/v4l2_fixture.h"

using namespace devices::v4l2;
using namespace dshowtest;
using namespace v4l2test;
using namespace std::chrono_literals;

namespace {

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class V4l2Graph : public CameraFixture {
protected:
    explicit V4l2Graph(std::chrono::milliseconds stall = 30s) : CameraFixture(stall) {
        // Ahead of any real camera the machine may have: found by its path below.
        devices::registerDeviceProvider(devices::kRankReal, provider);
    }
    ~V4l2Graph() override {
        if (g.graph)
            stopGraph(g.graph.Get());
        devices::removeDeviceProvider(provider);
    }

    // The video input device with our camera's path, looked up as the program does.
    ComPtr<IMoniker> ourCamera(QString* friendlyName) {
        for (int i = 0;; ++i) {
            ComPtr<IMoniker> m = videoMoniker(i);
            if (!m)
                return nullptr;
            ComPtr<IPropertyBag> bag;
            if (m->BindToStorage(nullptr, nullptr, IPropertyBag::iid,
                                 reinterpret_cast<void**>(bag.ReleaseAndGetAddressOf())) != S_OK)
                continue;
            QString path;
            bag->Read(L"DevicePath", &path, nullptr);
            if (path == camera->devicePath()) {
                bag->Read(L"FriendlyName", friendlyName, nullptr);
                return m;
            }
        }
    }

    void buildAndRun() {
        QString name;
        ComPtr<IMoniker> moniker = ourCamera(&name);
        ASSERT_TRUE(moniker);
        EXPECT_EQ(name, "Vorn Microscope");
        const QString path = camera->devicePath();
        EXPECT_TRUE(path.contains("vid_055f") && path.contains("pid_c211")) << path.toStdString();
        g = bindCapture(moniker.Get());
        ASSERT_TRUE(g.config);
        ASSERT_TRUE(selectFormat(g.config.Get(), MEDIASUBTYPE_RGB24, 4, 2));
        buildPreview(g, MEDIASUBTYPE_RGB24, &frames);
        ASSERT_EQ(g.grabberResult, S_OK);
        ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    }

    // Pushes frames at the node until the grabber has seen `count` more.
    bool framesFlow(const std::string& at, int count, std::uint8_t marker) {
        const int before = frames.calls();
        return testsupport::waitUntil([&] {
            io->pushFrame(at, bgr24Picture(marker));
            return frames.calls() >= before + count;
        });
    }

    // Takes the queued events until one matches.
    bool waitForEvent(LONG code, LONG_PTR param, bool byParam2) {
        ComPtr<IMediaEvent> queue;
        g.graph->QueryInterface(IMediaEvent::iid,
                                reinterpret_cast<void**>(queue.ReleaseAndGetAddressOf()));
        return testsupport::waitUntil([&] {
            Event e{};
            while (queue->GetEvent(&e.code, &e.param1, &e.param2, 0) == S_OK) {
                queue->FreeEventParams(e.code, e.param1, e.param2);
                events.push_back(e);
                if (e.code == code && (byParam2 ? e.param2 : e.param1) == param)
                    return true;
            }
            return false;
        });
    }
    int count(LONG code) const {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const Event& e) { return e.code == code; }));
    }

    MediaEnvironment env;
    RecordingCallback frames;
    PreviewGraph g;
    std::vector<Event> events;
};

class V4l2StallingGraph : public V4l2Graph {
protected:
    V4l2StallingGraph() : V4l2Graph(200ms) {}
};

// The grabber sees the DIB: bottom row first, a pure red pixel stored 00 00 FF.
std::vector<BYTE> dibOf(std::uint8_t marker) {
    return {marker, 0, 0,   0, 0,   0, 0,   0, 0, 0,   0,   0,
            0,      0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
}

} // namespace

TEST_F(V4l2Graph, UnplugAndReturnQueueDeviceLostTwiceAndARestartResumes) {
    buildAndRun();
    ASSERT_TRUE(framesFlow(node, 3, 7));
    EXPECT_EQ(frames.lastBuffer(), dibOf(7));

    unplug("video0");
    ASSERT_TRUE(waitForEvent(EC_DEVICE_LOST, 0, true));
    replug("video2", UsbPlace{}, microscopeCamera());
    ASSERT_TRUE(waitForEvent(EC_DEVICE_LOST, 1, true));
    EXPECT_EQ(count(EC_DEVICE_LOST), 2);
    EXPECT_EQ(count(EC_ERRORABORT), 0);

    // The capture control's one restart: stop and run again.
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);
    EXPECT_EQ(io->openNodeDescriptors(), 0) << "the dead node is closed";
    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    const std::string newNode = sysfs.devNode("video2").toStdString();
    ASSERT_TRUE(framesFlow(newNode, 2, 9));
    EXPECT_EQ(frames.lastBuffer(), dibOf(9));
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);
    EXPECT_EQ(io->mappedBuffers(), 0);
    EXPECT_EQ(io->openNodeDescriptors(), 0);
}

TEST_F(V4l2StallingGraph, ACameraThatStopsDeliveringQueuesErrorAbort) {
    buildAndRun();
    ASSERT_TRUE(framesFlow(node, 1, 1));
    ASSERT_TRUE(waitForEvent(EC_ERRORABORT, LONG_PTR(kStallError), false));
    EXPECT_EQ(count(EC_DEVICE_LOST), 0);
}
