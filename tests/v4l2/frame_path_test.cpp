// One frame's path from the camera to the screen and to the grab, for each kind
// of camera format: its first pixels arrive pure red, green and blue at the
// renderer's widget and in the grabbed copy, the grab's copy is the only one, and
// the grab is told the driver's capture time.
#include "platform/dshow/devices/sim/picture.h"
#include "tests/dshow/graph_helpers.h"
#include "tests/support/test_support.h"
#include "tests/v4l2/v4l2_fixture.h"

#include <QImage>
#include <QPixmap>

#include <chrono>
#include <set>

using namespace dshowtest;
using namespace v4l2test;

namespace {

constexpr int kW = 64, kH = 32;
// Blocks of 16 x 16 pixels: the chroma of YUY2 pairs and of JPEG macroblocks
// stays within one colour, so every format must give them back.
const std::uint8_t kBlocks[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

devices::RgbPicture blocks() {
    devices::RgbPicture p{kW, kH, std::vector<std::uint8_t>(std::size_t(kW) * kH * 3)};
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW; ++x)
            std::copy_n(kBlocks[x / 16], 3, &p.rgb[std::size_t(y * kW + x) * 3]);
    return p;
}

std::uint8_t clampByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The picture as the driver gives it in `fourcc` (lines without padding).
std::vector<std::uint8_t> driverFrame(std::uint32_t fourcc) {
    const devices::RgbPicture p = blocks();
    std::vector<std::uint8_t> f;
    if (fourcc == V4L2_PIX_FMT_BGR24) {
        for (std::size_t i = 0; i < p.rgb.size(); i += 3)
            f.insert(f.end(), {p.rgb[i + 2], p.rgb[i + 1], p.rgb[i]});
    } else if (fourcc == V4L2_PIX_FMT_YUYV) {
        for (std::size_t i = 0; i < p.rgb.size(); i += 6) {
            const double r = p.rgb[i], g = p.rgb[i + 1], b = p.rgb[i + 2];
            const std::uint8_t y = clampByte(16 + 0.257 * r + 0.504 * g + 0.098 * b);
            const std::uint8_t u = clampByte(128 - 0.148 * r - 0.291 * g + 0.439 * b);
            const std::uint8_t v = clampByte(128 + 0.439 * r - 0.368 * g - 0.071 * b);
            f.insert(f.end(), {y, u, y, v}); // both pixels of a pair are alike
        }
    } else {
        f.resize(p.rgb.size());
        f.resize(devices::encodeJpeg(p.rgb.data(), kW, kH, 95, f.data(), f.size()));
    }
    return f;
}

struct FormatCase {
    const char* name;
    std::uint32_t driverFormat; // the one format the camera streams
    GUID chosen;                // the capture pin's format the graph runs with
    bool converterInGraph;
    int tolerance;
};

const FormatCase kCases[] = {
    {"RGB24 from the camera", V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24, false, 0},
    {"YUY2 through the converter", V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, true, 4},
    {"MJPG through the converter", V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, true, 10},
    {"RGB24 emulated from JPEG", V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_RGB24, false, 10},
};

// The grab tap as the capture control uses it: one copy of each frame it sees,
// and the addresses of the buffers it was shown.
class CopyingGrab final : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT BufferCB(double time, BYTE* buffer, LONG length) override {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        copy.assign(buffer, buffer + length);
        seen.insert(buffer);
        times.push_back({time, now});
        ++calls;
        return S_OK;
    }
    struct Shown {
        double time;                              // the sample time the grab was told
        std::chrono::steady_clock::time_point at; // when it was told
    };
    std::mutex mutex;           // guards copy, seen and times
    std::vector<BYTE> copy;     // guarded by mutex
    std::set<const void*> seen; // guarded by mutex
    std::vector<Shown> times;   // guarded by mutex
    std::atomic<int> calls{0};
};

class FramePath : public CameraFixture, public ::testing::WithParamInterface<FormatCase> {
protected:
    FramePath() {
        FakeCamera cam = microscopeCamera();
        cam.linePadding = 0;
        cam.formats = {{GetParam().driverFormat, {discrete(kW, kH, {30})}}};
        io->addNode(node, cam);
        provider = makeProvider();
        camera = theCamera();
        devices::registerDeviceProvider(devices::kRankReal, provider);
    }
    ~FramePath() override {
        if (g.graph)
            stopGraph(g.graph.Get());
        devices::removeDeviceProvider(provider);
    }

    ComPtr<IMoniker> ourCamera() {
        for (int i = 0;; ++i) {
            ComPtr<IMoniker> m = videoMoniker(i);
            if (!m)
                return nullptr;
            ComPtr<IPropertyBag> bag;
            QString path;
            if (m->BindToStorage(nullptr, nullptr, IPropertyBag::iid,
                                 reinterpret_cast<void**>(bag.ReleaseAndGetAddressOf())) == S_OK &&
                bag->Read(L"DevicePath", &path, nullptr) == S_OK && path == camera->devicePath())
                return m;
        }
    }

    // The preview graph of our camera in the case's format, the grab connected.
    void buildOurPreview() {
        ASSERT_TRUE(camera);
        ComPtr<IMoniker> moniker = ourCamera();
        ASSERT_TRUE(moniker);
        g = bindCapture(moniker.Get());
        ASSERT_TRUE(g.config);
        ASSERT_TRUE(selectFormat(g.config.Get(), GetParam().chosen, kW, kH));
        buildPreview(g, MEDIASUBTYPE_RGB24, &grab);
        ASSERT_EQ(g.grabberResult, S_OK);
    }

    bool near(const std::uint8_t* rgb, const std::uint8_t* want) const {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(rgb[c]) - int(want[c])) > GetParam().tolerance)
                return false;
        return true;
    }

    MediaEnvironment env;
    CopyingGrab grab;
    PreviewGraph g;
};

TEST_P(FramePath, FirstPixelsArrivePureAtTheWidgetAndTheGrabWithOneCopy) {
    ASSERT_NO_FATAL_FAILURE(buildOurPreview());
    ASSERT_EQ(g.previewResult, S_OK);
    const auto names = filterNames(g.graph.Get());
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Color Space Converter"),
              GetParam().converterInGraph ? 1 : 0);

    RecordingWindow owner;
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(g.graph.As(&window), S_OK);
    window->put_Owner(static_cast<OAHWND>(owner.hwnd()));
    window->SetWindowPosition(0, 0, kW, kH);
    window->put_Visible(OATRUE);
    auto renderer = dshowtest::renderer(g.graph.Get());
    ASSERT_TRUE(renderer);

    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    const auto frame = driverFrame(GetParam().driverFormat);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        io->pushFrame(node, frame);
        return grab.calls.load() >= 3 && renderer->framesReceived() >= 3;
    }));
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK); // the last frame stays in the mailbox

    const QImage shown =
        renderer->widget()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(shown.size(), QSize(kW, kH));
    std::lock_guard lock(grab.mutex);
    const std::size_t stride = (std::size_t(kW) * 3 + 3) & ~std::size_t(3);
    ASSERT_EQ(grab.copy.size(), stride * kH);
    for (int block = 0; block < 3; ++block) {
        const int x = block * 16 + 8;
        EXPECT_TRUE(near(shown.constScanLine(0) + x * 3, kBlocks[block])) << "widget, x " << x;
        // The grabbed DIB is bottom-up: the picture's top row is its last one.
        const BYTE* bgr = &grab.copy[stride * (kH - 1) + std::size_t(x) * 3];
        const std::uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
        EXPECT_TRUE(near(rgb, kBlocks[block])) << "grab, x " << x;
    }
    // The widget painted a buffer the grab tap was shown, not a copy of one; so the
    // frame's one copy after the device (or the converter) is the grab's own.
    const int copiesAfterDevice = 1 + (grab.seen.count(renderer->lastPaintedFrame()) ? 0 : 1);
    EXPECT_EQ(copiesAfterDevice, 1);
}

// Frames the driver stamped kLag before it hands them over, on a kGrid grid: the
// grab's times keep that grid (the clock at arrival would not) and lie kLag behind
// the moment the grab is told, through the converter too.
TEST_P(FramePath, TheDriversCaptureTimeReachesTheGrab) {
    using namespace std::chrono;
    constexpr microseconds kLag{100'000}, kGrid{20'000};
    ASSERT_NO_FATAL_FAILURE(buildOurPreview());

    ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
    const auto ranAt = steady_clock::now();
    const auto gridStart = duration_cast<microseconds>(ranAt.time_since_epoch());
    const auto frame = driverFrame(GetParam().driverFormat);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto now = steady_clock::now();
        // Frames captured before the run began would all be at its start.
        if (now - ranAt < kLag + kGrid)
            return false;
        const auto since = duration_cast<microseconds>(now.time_since_epoch()) - kLag - gridStart;
        io->pushFrameCapturedAt(node, frame, (gridStart + since / kGrid * kGrid).count());
        std::lock_guard lock(grab.mutex);
        return grab.times.size() >= 3 && grab.times.back().time != grab.times.front().time;
    }));
    ASSERT_EQ(stopGraph(g.graph.Get()), S_OK);

    std::lock_guard lock(grab.mutex);
    const double first = grab.times.front().time;
    for (const auto& shown : grab.times) {
        const double steps = (shown.time - first) / duration<double>(kGrid).count();
        EXPECT_NEAR(steps, std::round(steps), 1e-4) << "time " << shown.time;
        // The run began at ranAt or a moment before: a time taken from the clock
        // at arrival would lie no more than that moment behind.
        const double behind = duration<double>(shown.at - ranAt).count() - shown.time;
        EXPECT_GT(behind, duration<double>(kLag).count() / 2) << "time " << shown.time;
    }
}

INSTANTIATE_TEST_SUITE_P(CameraFormats, FramePath, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testsupport::caseName(info.param.name); });

} // namespace
