// Pixel layouts: the colour converter's kernels, the camera formats through the
// graph into an RGB24 grabber (first pixels pure red, green, blue), MJPG and the
// DV stand-in, and the simulated microscope picture with its true-to-scale micrometer.
#include "graph_helpers.h"

#include "platform/dshow/devices/dv_frame.h"
#include "platform/dshow/devices/sim/microscope_scene.h"
#include "platform/dshow/devices/sim/picture.h"
#include "platform/dshow/pixels/pixel_convert.h"
#include "tests/support/micrometer_marks.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace dshowtest;

namespace {

class PixelsTest : public ::testing::Test {
protected:
    MediaEnvironment env;
};

// BGR of pixel (x, y) (y counted from the top) of a bottom-up RGB24 frame.
std::array<int, 3> bgr(const std::vector<BYTE>& frame, int width, int height, int x, int y) {
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const BYTE* p = frame.data() + std::size_t(height - 1 - y) * stride + x * 3;
    return {p[0], p[1], p[2]};
}

void expectNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

TEST(PixelKernels, Yuy2ToBgrGivesStudioRangeColours) {
    struct Case {
        BYTE y, u, v;
        std::array<int, 3> bgr;
    };
    const Case cases[] = {
        {235, 128, 128, {255, 255, 255}}, {16, 128, 128, {0, 0, 0}},
        {126, 128, 128, {128, 128, 128}}, {82, 90, 240, {0, 0, 255}},
        {145, 54, 34, {0, 255, 0}},       {41, 240, 110, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        const BYTE yuy2[4] = {c.y, c.u, c.y, c.v};
        BYTE out[8] = {};
        dshow::pixels::yuy2ToBgr(yuy2, 4, 2, 1, out, 3);
        expectNear({out[0], out[1], out[2]}, c.bgr, 3);
        expectNear({out[3], out[4], out[5]}, c.bgr, 3);
    }
}

TEST(PixelKernels, VectorYuy2MatchesThePlainVersionOnAnyBytes) {
    // 2 rows of 52 pixels: three 16-pixel steps and a plain tail; every byte value.
    const int width = 52, height = 2;
    std::vector<BYTE> yuy2(std::size_t(width) * 2 * height);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < yuy2.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        yuy2[i] = i < 256 ? BYTE(i) : BYTE(seed >> 24);
    }
    for (int bpp : {3, 4}) {
        const std::size_t stride = (std::size_t(width) * bpp + 3) & ~std::size_t(3);
        std::vector<BYTE> fast(stride * height), plain(stride * height);
        dshow::pixels::yuy2ToBgr(yuy2.data(), width * 2, width, height, fast.data(), bpp);
        dshow::pixels::yuy2ToBgrPlain(yuy2.data(), width * 2, width, height, plain.data(), bpp);
        for (std::size_t i = 0; i < fast.size(); ++i)
            ASSERT_NEAR(fast[i], plain[i], 2) << "byte " << i << " at " << bpp << " bytes a pixel";
    }
}

TEST(PixelKernels, Yuy2OfAnyWidthStaysInItsBuffersAndColoursTheLastPixel) {
    // Rows of pure red (Y 82, U 90, V 240) at odd and even widths, each buffer
    // followed by guard bytes: the output must not depend on the bytes after the
    // source (two guard fillings) nor touch the bytes after the destination.
    using Convert = void (*)(const std::uint8_t*, std::ptrdiff_t, int, int, std::uint8_t*, int);
    const struct {
        const char* name;
        Convert convert;
    } kernels[] = {{"plain", dshow::pixels::yuy2ToBgrPlain}, {"fast", dshow::pixels::yuy2ToBgr}};
    const int guard = 64;
    for (const auto& kernel : kernels)
        for (int width : {1, 2, 3, 5, 17, 33, 63})
            for (int bpp : {3, 4}) {
                SCOPED_TRACE(testing::Message()
                             << kernel.name << " width " << width << " bpp " << bpp);
                const int height = 2;
                const std::size_t srcSize = std::size_t(width) * 2 * height;
                const std::size_t stride = (std::size_t(width) * bpp + 3) & ~std::size_t(3);
                std::vector<BYTE> outputs[2];
                for (int fill = 0; fill < 2; ++fill) {
                    std::vector<BYTE> src(srcSize + guard, fill ? 0xFF : 0x00);
                    for (std::size_t i = 0; i < srcSize; ++i) {
                        const std::size_t x = i % (std::size_t(width) * 2);
                        src[i] = x % 2 == 0 ? 82 : (x % 4 == 1 ? 90 : 240);
                    }
                    std::vector<BYTE> dst(stride * height + guard, 0xEE);
                    kernel.convert(src.data(), width * 2, width, height, dst.data(), bpp);
                    for (int i = 0; i < guard; ++i)
                        ASSERT_EQ(dst[stride * height + i], 0xEE) << "written past the end";
                    dst.resize(stride * height);
                    outputs[fill] = dst;
                }
                EXPECT_EQ(outputs[0], outputs[1]) << "read past the source";
                const BYTE* last = outputs[0].data() + std::size_t(width - 1) * bpp;
                expectNear(
                    {last[0], last[1], last[2]},
                    width == 1 ? std::array<int, 3>{0, 92, 77} : std::array<int, 3>{0, 0, 255}, 3);
            }
}

TEST(PixelKernels, RowsAreWrittenBottomUpAndPaddedToFourBytes) {
    // Two rows of three pixels, top-down BGR24 input (9 bytes + 3 padding per row).
    const BYTE in[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                       11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    BYTE out[24];
    std::memset(out, 0xEE, sizeof out);
    dshow::pixels::bgrToBgr(in, 12, 3, 3, 2, out, 3);
    EXPECT_EQ(out[0], 11); // bottom row first in memory
    EXPECT_EQ(out[12], 1);
    BYTE out32[24];
    dshow::pixels::bgrToBgr(in, 12, 3, 3, 2, out32, 4);
    EXPECT_EQ(out32[12 + 4], 4);
    EXPECT_EQ(out32[12 + 7], 0);
}

TEST_F(PixelsTest, EveryCameraFormatReachesAnRgb24GrabberWithItsColours) {
    struct Case {
        GUID subtype;
        int tolerance;         // lossy formats
        bool firstPixelsExact; // chroma subsampling blurs single pixels
    };
    const Case cases[] = {{MEDIASUBTYPE_RGB24, 0, true},
                          {MEDIASUBTYPE_RGB32, 0, true},
                          {MEDIASUBTYPE_YUY2, 4, false},
                          {MEDIASUBTYPE_MJPG, 24, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(guidToString(c.subtype));
        devices::removeScriptedDevices();
        devices::ScriptedDeviceSetup setup;
        setup.formats = {devices::makeFormat(c.subtype, 160, 120, 60)};
        devices::addScriptedDevice(setup);
        RecordingCallback cb;
        PreviewGraph g = bindCapture(videoMoniker(0).Get());
        buildPreview(g, MEDIASUBTYPE_RGB24, &cb);
        ASSERT_EQ(g.grabberResult, S_OK);
        ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
        ASSERT_TRUE(testsupport::waitUntil([&] { return cb.calls() >= 1; }));
        stopGraph(g.graph.Get());
        const auto frame = cb.lastBuffer();
        ASSERT_EQ(frame.size(), 160u * 120 * 3);
        if (c.firstPixelsExact) {
            expectNear(bgr(frame, 160, 120, 0, 0), {0, 0, 255}, 0); // red
            expectNear(bgr(frame, 160, 120, 1, 0), {0, 255, 0}, 0); // green
            expectNear(bgr(frame, 160, 120, 2, 0), {255, 0, 0}, 0); // blue
            expectNear(bgr(frame, 160, 120, 3, 0), {255, 255, 255}, 0);
            expectNear(bgr(frame, 160, 120, 4, 0), {0, 0, 0}, 0);
        }
        // Inside the bars (8 bars of 20 pixels): yellow, red and blue.
        expectNear(bgr(frame, 160, 120, 30, 40), {0, 255, 255}, c.tolerance);
        expectNear(bgr(frame, 160, 120, 110, 40), {0, 0, 255}, c.tolerance);
        expectNear(bgr(frame, 160, 120, 130, 40), {255, 0, 0}, c.tolerance);
    }
}

TEST_F(PixelsTest, DvDecoderGivesTheSizeOfEachDisplayCode) {
    struct Case {
        int code, width, height;
    };
    const Case cases[] = {{DVRESOLUTION_FULL, 720, 576},
                          {DVRESOLUTION_HALF, 360, 288},
                          {DVRESOLUTION_QUARTER, 180, 144},
                          {DVRESOLUTION_DC, 88, 72}};
    qputenv("CAPTURE_SIMULATED_CAMERAS", "dv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RecordingCallback cb; // outlives the graph that calls it
        PreviewGraph g = bindCapture(videoMoniker(0).Get());
        ASSERT_TRUE(g.config);
        AM_MEDIA_TYPE* current = nullptr;
        ASSERT_EQ(g.config->GetFormat(&current), S_OK);
        EXPECT_EQ(current->majortype, MEDIATYPE_Interleaved);
        CoTaskMemFree(current->pbFormat);
        CoTaskMemFree(current);
        // As the control builds a DV graph: decoder first, then the display size.
        ComPtr<IBaseFilter> decoder;
        ASSERT_EQ(CoCreateInstance(CLSID_DVVideoCodec, &decoder), S_OK);
        g.graph->AddFilter(decoder.Get(), L"MyDVDecoder");
        ASSERT_EQ(g.builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, g.capture.Get(), nullptr,
                                          decoder.Get()),
                  S_OK);
        ComPtr<IIPDVDec> dv;
        ASSERT_EQ(decoder.As(&dv), S_OK);
        EXPECT_EQ(dv->put_IPDisplay(c.code), S_OK);
        int code = 0;
        dv->get_IPDisplay(&code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(dv->put_IPDisplay(999), E_INVALIDARG);
        // The rest of the preview follows the decoder.
        ComPtr<IBaseFilter> tee;
        CoCreateInstance(CLSID_SmartTee, &tee);
        g.graph->AddFilter(tee.Get(), L"MySmartTee");
        ASSERT_EQ(
            g.builder->RenderStream(nullptr, &MEDIATYPE_Video, decoder.Get(), nullptr, tee.Get()),
            S_OK);
        g.tee = tee;
        ComPtr<IBaseFilter> grabberFilter;
        CoCreateInstance(CLSID_SampleGrabber, &grabberFilter);
        g.graph->AddFilter(grabberFilter.Get(), L"MyBitmapGrabber");
        ComPtr<ISampleGrabber> grabber;
        grabberFilter.As(&grabber);
        ASSERT_EQ(g.builder->RenderStream(nullptr, &MEDIATYPE_Video, tee.Get(), nullptr,
                                          grabberFilter.Get()),
                  S_OK);
        grabber->SetCallback(&cb, 1);
        ASSERT_EQ(runGraph(g.graph.Get()), S_OK);
        ASSERT_TRUE(testsupport::waitUntil([&] { return cb.calls() >= 1; }));
        stopGraph(g.graph.Get());
        const std::size_t stride = (std::size_t(c.width) * 3 + 3) & ~std::size_t(3);
        EXPECT_EQ(cb.lengths().front(), LONG(stride * c.height));
    }
}

TEST(DvStandIn, RoundTripKeepsAPictureRecognisable) {
    auto picture = devices::testPattern(720, 576, 0.0);
    std::vector<std::uint8_t> frame(devices::dv::kFrameSize);
    ASSERT_EQ(devices::dv::encode(picture.rgb.data(), 720, 576, frame.data(), frame.size()),
              devices::dv::kFrameSize);
    std::vector<BYTE> out(360 * 3 * 288);
    ASSERT_TRUE(devices::dv::decode(frame.data(), frame.size(), 360, 288, out.data()));
    expectNear(bgr(out, 360, 288, 250, 100), {0, 0, 255}, 12); // inside the red bar
    frame[0] = 'X';
    EXPECT_FALSE(devices::dv::decode(frame.data(), frame.size(), 360, 288, out.data()));
    EXPECT_FALSE(devices::dv::decode(frame.data(), 100, 360, 288, out.data()));
}

TEST(MicroscopeScene, ShowsAScaleWithFineTicksAndLivesFromFrameToFrame) {
    devices::MicroscopeScene scene(640, 480);
    std::vector<std::uint8_t> a(640 * 480), b(640 * 480), c(640 * 480);
    scene.Render(0.0, 0, a.data());
    scene.Render(0.0, 1, b.data());  // same place, new noise
    scene.Render(20.0, 2, c.data()); // later: drifted
    EXPECT_NE(a, b);
    // Noise is small: the same moment differs little on average.
    long diffNoise = 0, diffDrift = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diffNoise += std::abs(int(a[i]) - int(b[i]));
        diffDrift += std::abs(int(a[i]) - int(c[i]));
    }
    EXPECT_LT(diffNoise / long(a.size()), 6);
    EXPECT_GT(diffDrift, diffNoise); // the slide moved
    // Along a line just above the scale's base line the ticks show as dark dips:
    // about a hundred of them (0.01 mm apart) across the view.
    int best = 0;
    for (int y = 200; y < 280; ++y) {
        const std::uint8_t* row = a.data() + y * 640;
        int dips = 0;
        bool inDip = false;
        for (int x = 1; x < 639; ++x) {
            const bool dark = row[x] < 110;
            if (dark && !inDip)
                ++dips;
            inDip = dark;
        }
        best = std::max(best, dips);
    }
    EXPECT_GE(best, 80);
    EXPECT_LE(best, 130);
}

// The field of view is 2.0 x 1.5 mm at any frame size, as the measurement view's
// second lens sees it: half a millimetre (0 to 50) is a quarter of the width, and
// the drift moves the scale without changing it.
TEST(MicroscopeScene, MicrometerIsDrawnAtTheSecondLensScaleAtEverySize) {
    const QSize sizes[] = {{640, 480}, {1280, 1024}};
    for (const QSize size : sizes) {
        devices::MicroscopeScene scene(size.width(), size.height());
        std::vector<std::uint8_t> grey(std::size_t(size.width()) * size.height());
        const double halfMm = 0.5 * size.width() / devices::MicroscopeScene::kFieldWidthMm;
        double firstZero = 0;
        for (double t : {0.0, 20.0}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " t " << t);
            scene.Render(t, 7, grey.data());
            const micrometer::Marks found =
                micrometer::findLongMarks(grey.data(), size.width(), size.height(), size.width());
            ASSERT_TRUE(found.ok()) << found.error;
            EXPECT_NEAR(found.marks[5].x - found.marks[0].x, halfMm, 0.5);
            EXPECT_NEAR(found.spacing(), halfMm / 5, 0.1);
            if (t == 0.0)
                firstZero = found.marks[0].x;
            else
                EXPECT_GT(std::abs(found.marks[0].x - firstZero), 0.5); // it did drift
        }
    }
    EXPECT_DOUBLE_EQ(devices::MicroscopeScene::kFieldHeightMm * 4 / 3,
                     devices::MicroscopeScene::kFieldWidthMm);
}

} // namespace

// The colour converter's MJPG path: libjpeg only warns about a cut or corrupt frame
// and fills the rest with grey; such a frame is refused, so it is dropped, not shown.
TEST(PixelKernels, DamagedJpegIsRefused) {
    const devices::RgbPicture picture = devices::testPattern(320, 240, 0.25);
    std::vector<BYTE> jpeg(320 * 240 * 3);
    jpeg.resize(devices::encodeJpeg(picture.rgb.data(), 320, 240, 90, jpeg.data(), jpeg.size()));
    ASSERT_GT(jpeg.size(), 1000u);
    std::vector<BYTE> out(320 * 240 * 3);
    EXPECT_TRUE(dshow::pixels::jpegToBgr(jpeg.data(), jpeg.size(), 320, 240, out.data(), 3));
    EXPECT_FALSE(dshow::pixels::jpegToBgr(jpeg.data(), jpeg.size() / 10, 320, 240, out.data(), 3))
        << "cut to a tenth";
    EXPECT_FALSE(dshow::pixels::jpegToBgr(jpeg.data(), jpeg.size() - 2, 320, 240, out.data(), 3))
        << "end of image missing";
}
