// The pixel-format table, the one copy into a sample (row flip and colour order
// of RGB, line padding), and the formats built from the driver's enumerations.
#include "platform/dshow/devices/v4l2/format_enum.h"
#include "tests/v4l2/fake_v4l2.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace devices::v4l2;
using namespace v4l2test;

TEST(V4l2PixelFormatTable, MapsDriverFormatsToSubtypes) {
    struct Case {
        std::uint32_t fourcc;
        GUID subtype;
        int bitCount;
        bool compressed;
    };
    const Case cases[] = {
        {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, 16, false},
        {V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_UYVY, 16, false},
        {V4L2_PIX_FMT_NV12, MEDIASUBTYPE_NV12, 12, false},
        {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420, 12, false},
        {V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, 24, true},
        {V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_MJPG, 24, true},
        {V4L2_PIX_FMT_H264, MEDIASUBTYPE_H264, 24, true},
        {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24, 24, false},
        {V4L2_PIX_FMT_RGB24, MEDIASUBTYPE_RGB24, 24, false},
        {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32, 32, false},
        {V4L2_PIX_FMT_BGR32, MEDIASUBTYPE_RGB32, 32, false},
    };
    for (const Case& c : cases) {
        const PixelFormatEntry* e = findPixelFormat(c.fourcc);
        ASSERT_NE(e, nullptr) << c.fourcc;
        EXPECT_EQ(e->subtype, c.subtype) << e->name;
        EXPECT_EQ(e->bitCount, c.bitCount) << e->name;
        EXPECT_EQ(e->layout == Layout::Whole, c.compressed) << e->name;
    }
    for (std::uint32_t unknown : {V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_SBGGR8, V4L2_PIX_FMT_Y16})
        EXPECT_EQ(findPixelFormat(unknown), nullptr);
}

namespace {

// A 3 x 2 frame whose top row is pure red, green, blue and bottom row white,
// black, grey, in the memory order of the named driver format, lines padded.
std::vector<std::uint8_t> rgbFrame(bool redFirst, std::uint32_t pitch) {
    const std::uint8_t rgb[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                       {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};
    std::vector<std::uint8_t> f(pitch * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                f[y * pitch + x * 3 + c] = rgb[y][x][redFirst ? c : 2 - c];
    return f;
}

} // namespace

// A DIB is bottom-up and stores B, G, R: the top row of the picture is the last
// row in memory, and a pure red pixel is 00 00 FF. Rows are padded to 4 bytes.
TEST(V4l2CopyFrame, RgbBecomesBottomUpBgrWithPaddedRows) {
    const std::vector<std::uint8_t> expected = {
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0, 0, 0,  // bottom: white black grey
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0}; // top: red green blue
    for (std::uint32_t fourcc : {V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB24}) {
        const auto src = rgbFrame(fourcc == V4L2_PIX_FMT_RGB24, 11); // a driver's odd line pitch
        std::vector<std::uint8_t> dst(24, 0x55);
        const std::size_t n = copyFrame(*findPixelFormat(fourcc), {3, 2, 11}, src.data(),
                                        src.size(), dst.data(), dst.size());
        EXPECT_EQ(n, 24u) << findPixelFormat(fourcc)->name;
        EXPECT_EQ(dst, expected) << findPixelFormat(fourcc)->name;
    }
}

TEST(V4l2CopyFrame, PackedYuvDropsLinePadding) {
    // 2 x 2 YUYV with 4 bytes of padding per line.
    const std::vector<std::uint8_t> src = {1, 2, 3, 4, 9, 9, 9, 9, 5, 6, 7, 8, 9, 9, 9, 9};
    std::vector<std::uint8_t> dst(8);
    EXPECT_EQ(copyFrame(*findPixelFormat(V4L2_PIX_FMT_YUYV), {2, 2, 8}, src.data(), src.size(),
                        dst.data(), dst.size()),
              8u);
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(V4l2CopyFrame, PlanarKeepsPlaneOrder) {
    // 4 x 2 I420 with pitch 6: Y rows, then U and V at half pitch.
    const std::vector<std::uint8_t> src = {1, 2, 3, 4,  0,  0, 5,  6,  7,
                                           8, 0, 0, 10, 11, 0, 20, 21, 0};
    std::vector<std::uint8_t> dst(12);
    EXPECT_EQ(copyFrame(*findPixelFormat(V4L2_PIX_FMT_YUV420), {4, 2, 6}, src.data(), src.size(),
                        dst.data(), dst.size()),
              12u);
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21}));
}

TEST(V4l2CopyFrame, RefusesShortFramesAndSmallBuffers) {
    struct Case {
        std::uint32_t fourcc;
        DriverFrame frame;
        std::size_t used;
        std::size_t capacity;
    };
    const Case cases[] = {
        {V4L2_PIX_FMT_YUYV, {4, 4, 8}, 31, 32},   // one byte short
        {V4L2_PIX_FMT_YUYV, {4, 4, 8}, 32, 31},   // sample too small
        {V4L2_PIX_FMT_BGR24, {4, 4, 12}, 47, 48}, // short
        {V4L2_PIX_FMT_BGR24, {4, 4, 10}, 48, 48}, // pitch below a row
        {V4L2_PIX_FMT_MJPEG, {4, 4, 0}, 100, 99}, // compressed frame larger than the sample
        {V4L2_PIX_FMT_MJPEG, {4, 4, 0}, 0, 99},   // empty
        {V4L2_PIX_FMT_NV12, {4, 4, 4}, 23, 24},
    };
    std::vector<std::uint8_t> src(128, 7), dst(128, 0);
    for (const Case& c : cases)
        EXPECT_EQ(copyFrame(*findPixelFormat(c.fourcc), c.frame, src.data(), c.used, dst.data(),
                            c.capacity),
                  0u)
            << findPixelFormat(c.fourcc)->name << " used " << c.used << " capacity " << c.capacity;
    // Compressed frames are copied whole, however long.
    EXPECT_EQ(
        copyFrame(*findPixelFormat(V4L2_PIX_FMT_MJPEG), {4, 4, 0}, src.data(), 77, dst.data(), 128),
        77u);
}

TEST(V4l2StepwiseSizes, ShortListsOnTheGrid) {
    struct Case {
        int minW, maxW, stepW, minH, maxH, stepH;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {48,
         640,
         16,
         32,
         480,
         8,
         {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 360}, {640, 480}}},
        {100, 700, 100, 100, 500, 100, {{100, 100}, {700, 500}}},
        {2, 400, 2, 2, 300, 2, {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {400, 300}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepwiseSizes(c.minW, c.maxW, c.stepW, c.minH, c.maxH, c.stepH), c.expected)
            << c.minW << ".." << c.maxW;
    const auto wide = stepwiseSizes(1, 8192, 1, 1, 8192, 1); // continuous
    EXPECT_LE(wide.size(), 12u);
    EXPECT_EQ(wide.back(), std::make_pair(8192, 8192));
    EXPECT_NE(std::find(wide.begin(), wide.end(), std::make_pair(640, 480)), wide.end());
    EXPECT_TRUE(stepwiseSizes(0, 0, 1, 0, 0, 1).empty());
}

TEST(V4l2IntervalFromFraction, HundredNanosecondUnits) {
    EXPECT_EQ(intervalFromFraction(1, 30), 333333);
    EXPECT_EQ(intervalFromFraction(1001, 30000), 333667);
    EXPECT_EQ(intervalFromFraction(1, 5), 2000000);
    EXPECT_EQ(intervalFromFraction(2, 15), 1333333);
    EXPECT_EQ(intervalFromFraction(1, 0), 0);
}

// The formats come in the driver's order, one per pixel format and size, with the
// interval range of that size; formats the graph cannot carry are left out.
TEST(V4l2EnumerateModes, DriverOrderSizesAndIntervalRanges) {
    FakeCamera cam;
    FakeSize continuous;
    continuous.type = V4L2_FRMSIZE_TYPE_CONTINUOUS;
    continuous.range = {320, 640, 1, 240, 480, 1};
    continuous.intervalRange = true;
    continuous.shortest = {1, 60};
    continuous.longest = {1, 2};
    cam.formats = {
        {V4L2_PIX_FMT_YUYV, {discrete(640, 480, {30, 15, 5}), discrete(320, 240, {30})}},
        {V4L2_PIX_FMT_GREY, {discrete(640, 480, {30})}},
        {V4L2_PIX_FMT_MJPEG, {discrete(1280, 1024, {15, 10}), discrete(640, 480, {30})}},
        {V4L2_PIX_FMT_BGR24, {continuous}},
    };
    FakeV4l2 io;
    io.addNode("/dev/video0", cam);
    const int fd = io.open("/dev/video0", O_RDWR);
    const auto modes = enumerateModes(io, fd);
    io.close(fd);

    struct Expect {
        GUID subtype;
        int w, h;
        devices::REFERENCE_TIME preferred, shortest, longest;
        std::uint32_t sampleSize;
    };
    const Expect expected[] = {
        {MEDIASUBTYPE_YUY2, 640, 480, 333333, 333333, 2000000, 614400},
        {MEDIASUBTYPE_YUY2, 320, 240, 333333, 333333, 333333, 153600},
        {MEDIASUBTYPE_MJPG, 1280, 1024, 666667, 666667, 1000000, 0},
        {MEDIASUBTYPE_MJPG, 640, 480, 333333, 333333, 333333, 0},
        {MEDIASUBTYPE_RGB24, 320, 240, 166667, 166667, 5000000, 230400},
        {MEDIASUBTYPE_RGB24, 352, 288, 166667, 166667, 5000000, 304128},
        {MEDIASUBTYPE_RGB24, 640, 360, 166667, 166667, 5000000, 691200},
        {MEDIASUBTYPE_RGB24, 640, 480, 166667, 166667, 5000000, 921600},
    };
    ASSERT_EQ(modes.size(), std::size(expected));
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const devices::FrameFormat& f = modes[i].format;
        const Expect& e = expected[i];
        EXPECT_EQ(f.majortype, MEDIATYPE_Video) << i;
        EXPECT_EQ(f.subtype, e.subtype) << i;
        EXPECT_EQ(f.width, e.w) << i;
        EXPECT_EQ(f.height, e.h) << i;
        EXPECT_EQ(f.frameInterval, e.preferred) << i;
        EXPECT_EQ(f.minFrameInterval, e.shortest) << i;
        EXPECT_EQ(f.maxFrameInterval, e.longest) << i;
        EXPECT_EQ(f.sampleSize, e.sampleSize) << i;
        EXPECT_EQ(f.compressed, e.sampleSize == 0) << i;
    }
    EXPECT_EQ(modes[4].format.bitCount, 24);
    EXPECT_EQ(modes[4].entry->fourcc, std::uint32_t(V4L2_PIX_FMT_BGR24));
}

// A size a driver reports is a mode only when both sides are 1..16384: a 0 x 0
// frame or one whose buffer sizes overflow is no picture. Ranges are cut at 16384.
TEST(V4l2EnumerateModes, SizesOutsideOneTo16384AreNoModes) {
    struct Case {
        const char* what;
        FakeSize size;
        std::vector<std::pair<int, int>> expected;
    };
    const auto range = [](std::uint32_t type, v4l2_frmsize_stepwise r) {
        FakeSize s;
        s.type = type;
        s.range = r;
        return s;
    };
    constexpr std::uint32_t kHuge = 0x80000000u; // beyond int
    const Case cases[] = {
        {"0 x 0", discrete(0, 0, {30}), {}},
        {"no width", discrete(0, 480, {30}), {}},
        {"no height", discrete(640, 0, {30}), {}},
        {"too wide", discrete(16385, 480, {30}), {}},
        {"too high", discrete(640, 16385, {30}), {}},
        {"width beyond int", discrete(kHuge, 480, {30}), {}},
        {"both all ones", discrete(0xFFFFFFFFu, 0xFFFFFFFFu, {30}), {}},
        {"largest side", discrete(16384, 16384, {30}), {{16384, 16384}}},
        {"ordinary", discrete(640, 480, {30}), {{640, 480}}},
        {"range from 0", range(V4L2_FRMSIZE_TYPE_CONTINUOUS, {0, 640, 1, 0, 480, 1}), {}},
        {"range beyond int, cut at 16384",
         range(V4L2_FRMSIZE_TYPE_STEPWISE, {8192, kHuge, 8192, 8192, 0xFFFFFFFFu, 8192}),
         {{8192, 8192}, {16384, 16384}}},
    };
    for (const Case& c : cases) {
        FakeCamera cam;
        cam.formats = {{V4L2_PIX_FMT_YUYV, {c.size}}};
        FakeV4l2 io;
        io.addNode("/dev/video0", cam);
        const int fd = io.open("/dev/video0", O_RDWR);
        const auto modes = enumerateModes(io, fd);
        io.close(fd);
        std::vector<std::pair<int, int>> sizes;
        for (const Mode& m : modes)
            sizes.emplace_back(m.format.width, m.format.height);
        EXPECT_EQ(sizes, c.expected) << c.what;
    }
}
