// The emulated RGB24 modes: which sizes get one and which native format feeds it,
// every convertible layout turned into a bottom-up BGR DIB with its colours, and a
// camera that streams only JPEG (as the microscope's own driver does) giving RGB24
// samples while damaged frames give none.
#include "platform/dshow/devices/sim/picture.h"
#include "platform/dshow/devices/v4l2/rgb_emulation.h"
#include "tests/v4l2/v4l2_fixture.h"

using namespace devices;
using namespace devices::v4l2;
using namespace v4l2test;
using namespace std::chrono_literals;

namespace {

// Makes modes and pictures with known contents, runs them through the RGB24 emulation and compares
// what comes out. The mode test hands lists built by native() to addEmulatedModes. The conversion
// tests send a picture through driverFrameOf, which lays it out as a driver would, then through
// convertToRgb24, and maxError measures the DIB against the same picture. The camera tests take
// the whole path instead: open an RGB24 format, start, push JPEG frames into the fake kernel and
// fetch samples with nextFrame.
Mode native(std::uint32_t fourcc, int w, int h, REFERENCE_TIME interval = 333333) {
    const PixelFormatEntry* e = findPixelFormat(fourcc);
    return {makeFrameFormat(*e, w, h, interval, interval, interval), e};
}

// Eight flat vertical bars (white, yellow, cyan, green, magenta, red, blue, dark
// grey), each a multiple of 16 pixels wide: every pixel pair, 2 x 2 block and JPEG
// macroblock has one colour, so subsampling loses nothing and each layout must
// give the bars back.
constexpr int kW = 128, kH = 16;
const std::uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                  {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {16, 16, 16}};

// x * 8 / width picks the bar: at width 128, x = 15 gives bar 0 and x = 16 gives bar 1. At 640 the
// bars are 80 pixels wide, still a multiple of 16.
RgbPicture bars(int width = kW, int height = kH) {
    RgbPicture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy(kBars[x * 8 / width], kBars[x * 8 / width] + 3,
                      p.rgb.begin() + (std::ptrdiff_t(y) * width + x) * 3);
    return p;
}

struct Yuv {
    std::uint8_t y, u, v;
};
// BT.601 in video range: white gives 235, 128, 128 and pure red 82, 90, 240. Eight-bit RGB keeps
// the results within 16 to 240, so the casts need no clamping.
Yuv toYuv(const std::uint8_t* rgb) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    return {std::uint8_t(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b)),
            std::uint8_t(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b)),
            std::uint8_t(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b))};
}

// The picture in a driver's layout, lines `pitch` bytes apart (padding 0xEE).
std::vector<std::uint8_t> driverFrameOf(const RgbPicture& p, std::uint32_t fourcc,
                                        std::size_t pitch) {
    const auto at = [&](int x, int y) { return toYuv(&p.rgb[std::size_t(y * p.width + x) * 3]); };
    std::vector<std::uint8_t> f;
    // The uncompressed layouts loop over kW x kH, so they need a picture of that size; the JPEG
    // branch uses the picture's own size and ignores pitch.
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        f.assign(pitch * kH, 0xEE);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; x += 2) {
                // A pair shares the chroma of its left pixel, which is exact here because both
                // pixels lie in the same bar.
                const Yuv a = at(x, y), b = at(x + 1, y);
                std::uint8_t* d = &f[y * pitch + x * 2];
                const std::uint8_t q[4] = {a.y, a.u, b.y, a.v};
                const std::uint8_t r[4] = {a.u, a.y, a.v, b.y};
                std::copy_n(fourcc == V4L2_PIX_FMT_YUYV ? q : r, 4, d);
            }
        break;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUV420: {
        // Luma takes kH lines and chroma half as much again: with a pitch of 132 that is 2112 +
        // 1056 = 3168 bytes.
        f.assign(pitch * kH * 3 / 2, 0xEE);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                f[y * pitch + x] = at(x, y).y;
        std::uint8_t* c = &f[pitch * kH];
        for (int y = 0; y < kH / 2; ++y)
            for (int x = 0; x < kW / 2; ++x) {
                const Yuv s = at(x * 2, y * 2);
                if (fourcc == V4L2_PIX_FMT_NV12) {
                    c[y * pitch + x * 2] = s.u;
                    c[y * pitch + x * 2 + 1] = s.v;
                } else {
                    // The U and V planes have lines half the luma pitch long: at 132, lines of 66
                    // bytes, with V starting 528 bytes after U.
                    c[y * (pitch / 2) + x] = s.u;
                    c[(pitch / 2) * (kH / 2) + y * (pitch / 2) + x] = s.v;
                }
            }
        break;
    }
    case V4L2_PIX_FMT_XBGR32:
        f.assign(pitch * kH, 0xEE);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::uint8_t* s = &p.rgb[std::size_t(y * kW + x) * 3];
                std::uint8_t* d = &f[y * pitch + x * 4];
                // Memory order is blue, green, red and an unused byte; 0x55 there would show up as
                // a colour error if a converter read it as a channel.
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 0x55;
            }
        break;
    default: { // MJPG and JPEG
        f.resize(std::size_t(p.width) * p.height * 3);
        // The raw picture's size is the room given to the encoder; the outer resize then cuts the
        // buffer to the length it returned.
        f.resize(encodeJpeg(p.rgb.data(), p.width, p.height, 95, f.data(), f.size()));
        break;
    }
    }
    return f;
}

// Largest difference between the DIB (bottom-up B,G,R) and the picture, leaving
// out `margin` pixels each side of a bar's edge (JPEG's smooth chroma upsampling
// blends colours there).
int maxError(const std::vector<std::uint8_t>& dib, const RgbPicture& p, int margin = 0) {
    const std::size_t stride = (std::size_t(p.width) * 3 + 3) & ~std::size_t(3);
    int worst = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int bar = p.width / 8;
                // With bars 16 wide and a margin of 2, columns 0, 1, 14 and 15 of each bar are
                // skipped; a margin of 0 skips none.
                if (x % bar < margin || x % bar >= bar - margin)
                    continue;
                // Row y of the picture is line height - 1 - y of the DIB, and channel c = 0 (blue)
                // is compared with index 2 of the RGB triple.
                const int got = dib[(p.height - 1 - y) * stride + x * 3 + c];
                const int want = p.rgb[std::size_t(y * p.width + x) * 3 + 2 - c];
                worst = std::max(worst, std::abs(got - want));
            }
    return worst;
}

} // namespace

TEST(V4l2EmulatedModes, OneRgb24ModePerSizeWithoutItFedByItsCheapestFormat) {
    struct Case {
        const char* what;
        std::vector<Mode> native;
        std::vector<std::tuple<int, int, std::uint32_t>> added; // size and feeding format
    };
    // Expected sizes follow their first appearance among the native modes. In the rank case the
    // preferred format is not listed first for 64 x 48 or 16 x 12, so taking the first convertible
    // one would fail. The last case holds the parity rules: pixel pairs need an even width, and
    // NV12 an even height too.
    const Case cases[] = {
        {"UVC camera: MJPG listed first, YUYV preferred where both exist",
         {native(V4L2_PIX_FMT_MJPEG, 1280, 720), native(V4L2_PIX_FMT_MJPEG, 640, 480),
          native(V4L2_PIX_FMT_YUYV, 640, 480), native(V4L2_PIX_FMT_YUYV, 320, 240)},
         {{1280, 720, V4L2_PIX_FMT_MJPEG},
          {640, 480, V4L2_PIX_FMT_YUYV},
          {320, 240, V4L2_PIX_FMT_YUYV}}},
        {"JPEG-only driver",
         {native(V4L2_PIX_FMT_JPEG, 640, 480), native(V4L2_PIX_FMT_JPEG, 320, 240)},
         {{640, 480, V4L2_PIX_FMT_JPEG}, {320, 240, V4L2_PIX_FMT_JPEG}}},
        {"a size with native RGB24 gets none",
         {native(V4L2_PIX_FMT_YUYV, 640, 480), native(V4L2_PIX_FMT_BGR24, 640, 480),
          native(V4L2_PIX_FMT_NV12, 800, 600)},
         {{800, 600, V4L2_PIX_FMT_NV12}}},
        {"every layout's rank",
         {native(V4L2_PIX_FMT_JPEG, 64, 48), native(V4L2_PIX_FMT_YUV420, 64, 48),
          native(V4L2_PIX_FMT_NV12, 64, 48), native(V4L2_PIX_FMT_UYVY, 64, 48),
          native(V4L2_PIX_FMT_YUV420, 32, 24), native(V4L2_PIX_FMT_MJPEG, 32, 24),
          native(V4L2_PIX_FMT_UYVY, 16, 12), native(V4L2_PIX_FMT_NV12, 16, 12),
          native(V4L2_PIX_FMT_XBGR32, 16, 12)},
         {{64, 48, V4L2_PIX_FMT_UYVY},
          {32, 24, V4L2_PIX_FMT_YUV420},
          {16, 12, V4L2_PIX_FMT_XBGR32}}},
        {"nothing convertible: H.264, odd widths of pixel-pair formats",
         {native(V4L2_PIX_FMT_H264, 640, 480), native(V4L2_PIX_FMT_YUYV, 641, 480),
          native(V4L2_PIX_FMT_NV12, 640, 481)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Mode> modes = c.native;
        addEmulatedModes(&modes, QStringLiteral("/dev/video0"));
        ASSERT_EQ(modes.size(), c.native.size() + c.added.size());
        for (std::size_t i = 0; i < c.native.size(); ++i) {
            EXPECT_EQ(modes[i].format, c.native[i].format) << "native modes stay first, in order";
            EXPECT_FALSE(modes[i].emulated);
        }
        for (std::size_t i = 0; i < c.added.size(); ++i) {
            const Mode& m = modes[c.native.size() + i];
            const auto [w, h, fourcc] = c.added[i];
            EXPECT_TRUE(m.emulated) << i;
            EXPECT_EQ(m.entry->fourcc, fourcc) << i << " fed by " << m.entry->name;
            EXPECT_EQ(m.format.subtype, MEDIASUBTYPE_RGB24) << i;
            EXPECT_EQ(m.format.width, w) << i;
            EXPECT_EQ(m.format.height, h) << i;
            EXPECT_EQ(m.format.bitCount, 24) << i;
            EXPECT_FALSE(m.format.compressed) << i;
            // DIB lines are padded to a multiple of four bytes: 640 x 480 gives 1920 * 480 =
            // 921600.
            EXPECT_EQ(m.format.sampleSize, std::uint32_t(((w * 3 + 3) & ~3) * h)) << i;
            EXPECT_EQ(m.format.frameInterval, 333333) << i;
        }
    }
}

TEST(V4l2ConvertToRgb24, EveryLayoutGivesTheBarsBottomUp) {
    struct Case {
        std::uint32_t fourcc;
        std::uint32_t pitch; // driver's line pitch (0: compressed)
        int tolerance;
        int margin;
        std::size_t needed; // the least a whole frame takes (the last line's padding is not)
    };
    constexpr std::uint32_t kPacked = kW * 2 + 8, kPlanar = kW + 4;
    // Packed lines are 264 bytes apart, so YUYV needs 264 * 15 + 256 = 4216 bytes; the planar
    // layouts need all 3168. XBGR32 involves no colour arithmetic and must match exactly, while
    // the YUV formulas round and JPEG is lossy.
    const Case cases[] = {
        {V4L2_PIX_FMT_YUYV, kPacked, 4, 0, kPacked * (kH - 1) + kW * 2},
        {V4L2_PIX_FMT_UYVY, kPacked, 4, 0, kPacked * (kH - 1) + kW * 2},
        {V4L2_PIX_FMT_NV12, kPlanar, 4, 0, kPlanar * kH * 3 / 2},
        {V4L2_PIX_FMT_YUV420, kPlanar, 4, 0, kPlanar * kH * 3 / 2},
        {V4L2_PIX_FMT_XBGR32, kW * 4, 0, 0, kW * 4 * kH},
        {V4L2_PIX_FMT_MJPEG, 0, 8, 2, 0},
        {V4L2_PIX_FMT_JPEG, 0, 8, 2, 0},
    };
    // The :: is needed because the new variable already hides the function of the same name in its
    // own initializer.
    const RgbPicture bars = ::bars();
    for (const Case& c : cases) {
        const PixelFormatEntry& e = *findPixelFormat(c.fourcc);
        SCOPED_TRACE(e.name);
        const auto src = driverFrameOf(bars, c.fourcc, c.pitch);
        // Seven guard bytes follow the 6144 of the DIB, so the returned length must be the DIB's
        // size and not the buffer's.
        std::vector<std::uint8_t> dib(kW * 3 * kH + 7, 0xCD);
        EXPECT_EQ(
            convertToRgb24(e, {kW, kH, c.pitch}, src.data(), src.size(), dib.data(), dib.size()),
            std::size_t(kW * 3 * kH));
        EXPECT_LE(maxError(dib, bars, c.margin), c.tolerance);
        EXPECT_EQ(dib.back(), 0xCD) << "nothing written past the DIB";
        // One byte short (or a sample one byte too small) is no frame.
        std::vector<std::uint8_t> small(kW * 3 * kH - 1);
        EXPECT_EQ(convertToRgb24(e, {kW, kH, c.pitch}, src.data(), src.size(), small.data(),
                                 small.size()),
                  0u);
        // Compressed frames have no fixed least length, so the short-source check is left out for
        // them.
        if (c.needed) {
            EXPECT_EQ(convertToRgb24(e, {kW, kH, c.pitch}, src.data(), c.needed - 1, dib.data(),
                                     dib.size()),
                      0u);
        }
    }
}

// libjpeg only warns about these and would fill the rest with grey.
TEST(V4l2ConvertToRgb24, DamagedJpegGivesNoFrame) {
    const RgbPicture picture = testPattern(640, 480, 0.3);
    const auto whole = driverFrameOf(picture, V4L2_PIX_FMT_MJPEG, 0);
    std::vector<std::uint8_t> dib(640 * 3 * 480);
    const PixelFormatEntry& mjpg = *findPixelFormat(V4L2_PIX_FMT_MJPEG);
    const DriverFrame frame{640, 480, 0};
    // The undamaged frame has to convert first, or a 0 further down would prove nothing about the
    // damage.
    ASSERT_EQ(convertToRgb24(mjpg, frame, whole.data(), whole.size(), dib.data(), dib.size()),
              dib.size());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> corrupt = whole;
    // FF D3 is a restart marker in JPEG; a plain FF byte in coded data would be followed by 00.
    corrupt[corrupt.size() / 2] = 0xFF; // a marker in the middle of the entropy-coded data
    corrupt[corrupt.size() / 2 + 1] = 0xD3;
    const Case cases[] = {
        {"cut to a tenth", {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 10)}},
        {"end of image missing", {whole.begin(), whole.end() - 2}},
        {"corrupt data", corrupt},
        {"another size", driverFrameOf(RgbPicture{8, 8, std::vector<std::uint8_t>(192, 90)},
                                       V4L2_PIX_FMT_MJPEG, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            convertToRgb24(mjpg, frame, c.bytes.data(), c.bytes.size(), dib.data(), dib.size()), 0u)
            << c.what;
}

namespace {

// A camera whose driver gives JPEG only, at 640 x 480 and 320 x 240.
class V4l2JpegOnlyCamera : public CameraFixture {
protected:
    // The base fixture has already set up a camera, so the JPEG-only one is put under the same
    // node name, the old camera let go, and a new provider made to find it. The node must be
    // changed before makeProvider and theCamera run.
    V4l2JpegOnlyCamera() {
        FakeCamera cam = microscopeCamera();
        cam.formats = {
            {V4L2_PIX_FMT_JPEG, {discrete(640, 480, {30, 15}), discrete(320, 240, {30})}}};
        io->addNode(node, cam);
        camera.reset();
        provider = makeProvider();
        camera = theCamera();
    }

    // The next sample, or none within the time-out.
    std::optional<std::vector<std::uint8_t>> next(std::chrono::milliseconds timeout) {
        std::vector<std::uint8_t> buffer(640 * 3 * 480);
        std::size_t length = 0;
        REFERENCE_TIME time = 0;
        HRESULT error = S_OK;
        const FrameStatus s =
            camera->nextFrame(timeout, buffer.data(), buffer.size(), &length, &time, &error);
        // A time-out and a failure both come back as no sample; the error code is not kept.
        if (s != FrameStatus::Ok)
            return std::nullopt;
        buffer.resize(length);
        return buffer;
    }
};

} // namespace

TEST_F(V4l2JpegOnlyCamera, OffersRgb24AfterItsJpegSizesAndStreamsJpegForIt) {
    // Checked in each test because ASSERT macros cannot be used in the fixture's constructor.
    ASSERT_TRUE(camera);
    const auto formats = camera->formats();
    ASSERT_EQ(formats.size(), 4u);
    const std::pair<GUID, int> expected[] = {{MEDIASUBTYPE_MJPG, 640},
                                             {MEDIASUBTYPE_MJPG, 320},
                                             {MEDIASUBTYPE_RGB24, 640},
                                             {MEDIASUBTYPE_RGB24, 320}};
    for (std::size_t i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(formats[i].subtype, expected[i].first) << i;
        EXPECT_EQ(formats[i].width, expected[i].second) << i;
    }
    FrameFormat rgb = formats[2];
    // 1/15 s is 666667 in units of 100 ns. The size offers 30 and 15 frames a second, so this
    // shows the chosen rate reaching the driver.
    rgb.frameInterval = intervalFromFraction(1, 15);
    ASSERT_EQ(camera->open(rgb), S_OK);
    EXPECT_EQ(io->lastFormat(node).pixelformat, std::uint32_t(V4L2_PIX_FMT_JPEG));
    EXPECT_EQ(io->lastFormat(node).width, 640u);
    EXPECT_EQ(io->lastFormat(node).height, 480u);
    const Fraction rate = io->lastTimePerFrame(node);
    // Compared as an interval, so any fraction equal to 1/15 passes.
    EXPECT_EQ(intervalFromFraction(rate.numerator, rate.denominator), 666667);
    ASSERT_EQ(camera->start(), S_OK);

    const RgbPicture bars = ::bars(640, 480);
    ASSERT_TRUE(io->pushFrame(node, driverFrameOf(bars, V4L2_PIX_FMT_JPEG, 0)));
    const auto sample = next(10s);
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->size(), 640u * 3 * 480);
    EXPECT_LE(maxError(*sample, bars, 2), 8);
}

// A frame cut short by the USB transfer, or one the driver marked as damaged, is
// not shown: only the whole frame after them arrives.
TEST_F(V4l2JpegOnlyCamera, TruncatedAndErrorFlaggedFramesDeliverNothing) {
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->open(camera->formats()[2]), S_OK);
    ASSERT_EQ(camera->start(), S_OK);
    const RgbPicture bars = ::bars(640, 480);
    const auto whole = driverFrameOf(bars, V4L2_PIX_FMT_JPEG, 0);
    // The rejected frames show another picture than the bars, so delivering one by mistake would
    // fail the colour check.
    const auto pattern = driverFrameOf(testPattern(640, 480, 0.5), V4L2_PIX_FMT_JPEG, 0);

    const std::ptrdiff_t tenth = std::ptrdiff_t(pattern.size() / 10);
    ASSERT_TRUE(io->pushFrame(node, {pattern.begin(), pattern.begin() + tenth}));
    // These bytes are complete, so only the driver's flag can reject them; the cut frame before
    // carries no flag and must be caught by decoding.
    ASSERT_TRUE(io->pushFrame(node, pattern, /*damaged=*/true));
    ASSERT_TRUE(io->pushFrame(node, whole));
    const auto sample = next(10s);
    ASSERT_TRUE(sample);
    EXPECT_LE(maxError(*sample, bars, 2), 8) << "the whole frame, not the damaged ones";
    EXPECT_FALSE(next(20ms)) << "nothing else was delivered";
    // Rejected frames must hand their buffers back as delivered ones do, or streaming would run
    // out of them.
    EXPECT_EQ(io->queuedBuffers(node), 4) << "every buffer went back to the driver";
}
