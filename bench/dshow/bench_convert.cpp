// The V4L2 back end's per-frame conversion to RGB24 (a 640 x 480 YUYV frame and a
// 640 x 480 MJPG frame into a bottom-up BGR DIB) against libv4lconvert doing the
// same conversion (its top-down BGR24 plus the row flip the DIB needs, and alone),
// with a plain copy of the DIB as the reference, all in one run.
//   build/bin/v4l2_convert_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "platform/dshow/devices/sim/picture.h"
#include "platform/dshow/devices/v4l2/rgb_emulation.h"

#include <benchmark/benchmark.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#ifdef CAPTURE_HAVE_V4LCONVERT
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#endif

namespace {

// Times one fixed test frame, in YUYV and in MJPG form, through two converters that each fill
// buffers prepared before the timing loop starts. The benchmarks share a single lazily built pair
// of source frames, so both converters read the same bytes. The fourcc given at registration picks
// the source frame and also tells the converter what it is reading. A result counts only if a
// whole picture of kDibSize bytes came out.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kDibSize = std::size_t(kWidth) * 3 * kHeight;

struct Frames {
    std::vector<std::uint8_t> yuyv;
    std::vector<std::uint8_t> mjpg;
    Frames() {
        const devices::RgbPicture p = devices::testPattern(kWidth, kHeight, 0.4);
        // YUY2 stores two bytes per pixel, so the frame takes 640 * 2 * 480 = 614400 bytes,
        // against 921600 for the DIB.
        yuyv.resize(std::size_t(kWidth) * 2 * kHeight);
        devices::writePicture(p, devices::makeFormat(MEDIASUBTYPE_YUY2, kWidth, kHeight, 30),
                              yuyv.data(), yuyv.size());
        // The JPEG's length is known only after encoding, so the buffer starts at the size of the
        // raw picture and is then cut to the length encodeJpeg returns. That leaves size() as the
        // exact compressed length the converters are given.
        mjpg.resize(kDibSize);
        mjpg.resize(
            devices::encodeJpeg(p.rgb.data(), kWidth, kHeight, 85, mjpg.data(), mjpg.size()));
    }
};

const Frames& theFrames() {
    // Built on the first call and kept until exit. The benchmarks get here through source() before
    // their loops, so drawing and encoding the picture is never timed.
    static const Frames f;
    return f;
}

// Any fourcc other than YUYV gets the MJPG frame, so a third format needs its own branch here.
const std::vector<std::uint8_t>& source(std::uint32_t fourcc) {
    return fourcc == V4L2_PIX_FMT_YUYV ? theFrames().yuyv : theFrames().mjpg;
}

void BM_CopyDib(benchmark::State& state) {
    std::vector<std::uint8_t> src(kDibSize, 7), dst(kDibSize);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kDibSize);
        // Nothing reads dst, so these two calls keep the compiler from dropping the copy as dead
        // work.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void BM_BackEnd(benchmark::State& state, std::uint32_t fourcc) {
    const auto& src = source(fourcc);
    // The lookup stays outside the timed loop. The entry is dereferenced below, so fourcc has to
    // be a format findPixelFormat knows.
    const auto* entry = devices::v4l2::findPixelFormat(fourcc);
    std::vector<std::uint8_t> dib(kDibSize);
    for (auto _ : state) {
        const std::size_t n = devices::v4l2::convertToRgb24(
            *entry, {kWidth, kHeight, 0}, src.data(), src.size(), dib.data(), dib.size());
        if (n != kDibSize)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(dib.data());
    }
}

#ifdef CAPTURE_HAVE_V4LCONVERT
// The library asks the device what it is when created; a capture device that
// answers nothing else (there is no camera here) is all the conversion needs.
int answerQueryCap(void*, int, unsigned long request, void* arg) {
    // ENOTTY is what a real device answers to an ioctl it does not have, so other requests look
    // unsupported rather than broken.
    if (request != VIDIOC_QUERYCAP) {
        errno = ENOTTY;
        return -1;
    }
    auto* cap = static_cast<v4l2_capability*>(arg);
    *cap = {};
    std::strcpy(reinterpret_cast<char*>(cap->driver), "bench");
    std::strcpy(reinterpret_cast<char*>(cap->card), "bench");
    cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    cap->device_caps = cap->capabilities;
    return 0;
}

// libv4lconvert delivers top-down BGR24; the DIB wants the bottom row first.
void BM_Libv4lconvert(benchmark::State& state, std::uint32_t fourcc, bool flip) {
    const auto& frame = source(fourcc);
    // The copy is made once, before timing, and leaves the shared frame untouched for the other
    // benchmarks.
    std::vector<std::uint8_t> src(frame); // the library takes a non-const source
    // Gives the library a real open descriptor, while its ioctl calls go to answerQueryCap through
    // ops.
    const int fd = ::open("/dev/null", O_RDWR);
    // Static because the library is handed a pointer to it, which has to stay valid as long as the
    // converter uses it.
    static libv4l_dev_ops ops{};
    ops.ioctl = answerQueryCap;
    v4lconvert_data* data = v4lconvert_create_with_dev_ops(fd, nullptr, &ops);
    if (!data) {
        state.SkipWithError("v4lconvert_create failed");
        ::close(fd);
        return;
    }
    v4l2_format in{}, out{};
    in.type = out.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    in.fmt.pix.width = out.fmt.pix.width = kWidth;
    in.fmt.pix.height = out.fmt.pix.height = kHeight;
    in.fmt.pix.field = out.fmt.pix.field = V4L2_FIELD_NONE;
    in.fmt.pix.pixelformat = fourcc;
    // A YUYV line is 640 * 2 = 1280 bytes; compressed data has no fixed line length, hence 0.
    in.fmt.pix.bytesperline = fourcc == V4L2_PIX_FMT_YUYV ? kWidth * 2 : 0;
    in.fmt.pix.sizeimage = std::uint32_t(src.size());
    out.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    out.fmt.pix.bytesperline = kWidth * 3;
    out.fmt.pix.sizeimage = std::uint32_t(kDibSize);
    std::vector<std::uint8_t> topDown(kDibSize), dib(kDibSize);
    const std::size_t row = std::size_t(kWidth) * 3;
    for (auto _ : state) {
        const int n = v4lconvert_convert(data, &in, &out, src.data(), int(src.size()),
                                         topDown.data(), int(topDown.size()));
        // The converter returns the number of bytes written, or a negative value on failure, so a
        // short picture is rejected as well.
        if (n != int(kDibSize)) {
            state.SkipWithError(v4lconvert_get_error_message(data));
            break;
        }
        // The flip is part of the timed work. Row 0 goes to row 479 of the DIB, at byte 1920 * 479
        // = 919680, and row 479 goes to the start.
        if (flip)
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(dib.data() + row * (kHeight - 1 - y), topDown.data() + row * y, row);
        benchmark::DoNotOptimize(dib.data());
        benchmark::DoNotOptimize(topDown.data());
    }
    // The converter was created on fd, so it is released before the descriptor is closed.
    v4lconvert_destroy(data);
    ::close(fd);
}
#endif

} // namespace

BENCHMARK(BM_CopyDib)->Name("reference/memcpy_640x480_dib");
BENCHMARK_CAPTURE(BM_BackEnd, yuyv, V4L2_PIX_FMT_YUYV)->Name("backend/yuyv_640x480");
BENCHMARK_CAPTURE(BM_BackEnd, mjpg, V4L2_PIX_FMT_MJPEG)->Name("backend/mjpg_640x480");
#ifdef CAPTURE_HAVE_V4LCONVERT
// Each format is registered with and without the flip, so the difference between the two times is
// the cost of turning the rows over.
BENCHMARK_CAPTURE(BM_Libv4lconvert, yuyv_flip, V4L2_PIX_FMT_YUYV, true)
    ->Name("libv4lconvert+flip/yuyv_640x480");
BENCHMARK_CAPTURE(BM_Libv4lconvert, mjpg_flip, V4L2_PIX_FMT_MJPEG, true)
    ->Name("libv4lconvert+flip/mjpg_640x480");
BENCHMARK_CAPTURE(BM_Libv4lconvert, yuyv, V4L2_PIX_FMT_YUYV, false)
    ->Name("libv4lconvert_alone/yuyv_640x480");
BENCHMARK_CAPTURE(BM_Libv4lconvert, mjpg, V4L2_PIX_FMT_MJPEG, false)
    ->Name("libv4lconvert_alone/mjpg_640x480");
#endif

BENCHMARK_MAIN();
