// The V4L2 format enumeration over a kernel whose every answer comes from the
// input: formats, discrete, step-wise and continuous sizes, discrete and ranged
// intervals, the current rate and the size a driver settles on. The modes that
// come out must each be a known format with a consistent interval range, and
// must make media types the colour converter can be asked about.
#include "platform/dshow/devices/v4l2/format_enum.h"
#include "platform/dshow/filters/capture_source.h"
#include "platform/dshow/filters/colour_converter.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <linux/videodev2.h>

#include <cerrno>

namespace {

// A kernel that reads each ioctl's answer from the fuzz input; an exhausted input
// answers EINVAL, which ends every enumeration.
class FuzzedKernel final : public devices::v4l2::V4l2Io {
public:
    explicit FuzzedKernel(FuzzedDataProvider& in) : in_(in) {}

    int ioctl(int, unsigned long request, void* arg) override {
        if (in_.remaining_bytes() == 0 || in_.ConsumeIntegralInRange<int>(0, 15) == 0)
            return -EINVAL;
        switch (request) {
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(arg);
            d->pixelformat = fourCc();
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* e = static_cast<v4l2_frmsizeenum*>(arg);
            e->type = type();
            if (e->type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                e->discrete.width = length();
                e->discrete.height = length();
            } else {
                e->stepwise.min_width = length();
                e->stepwise.max_width = length();
                e->stepwise.step_width = length();
                e->stepwise.min_height = length();
                e->stepwise.max_height = length();
                e->stepwise.step_height = length();
            }
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* e = static_cast<v4l2_frmivalenum*>(arg);
            e->type = type();
            if (e->type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                e->discrete = fraction();
            } else {
                e->stepwise.min = fraction();
                e->stepwise.max = fraction();
                e->stepwise.step = fraction();
            }
            return 0;
        }
        case VIDIOC_G_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            p->parm.capture.capability = in_.ConsumeBool() ? V4L2_CAP_TIMEPERFRAME : 0;
            p->parm.capture.timeperframe = fraction();
            return 0;
        }
        case VIDIOC_G_FMT:
        case VIDIOC_TRY_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (in_.ConsumeBool())
                f->fmt.pix.pixelformat = fourCc();
            f->fmt.pix.width = length();
            f->fmt.pix.height = length();
            return 0;
        }
        default:
            return -ENOTTY;
        }
    }

    int open(const std::string&, int) override { return -ENOENT; }
    int close(int) override { return 0; }
    void* mmap(std::size_t, int, off_t, int* err) override {
        if (err)
            *err = -ENODEV;
        return nullptr;
    }
    int munmap(void*, std::size_t) override { return 0; }
    int poll(pollfd*, nfds_t, int) override { return 0; }
    int makeEvent() override { return -ENOSYS; }
    void signalEvent(int) override {}
    void drainEvent(int) override {}
    int watchFolder(const std::string&) override { return -ENOSYS; }
    std::vector<devices::v4l2::FolderEvent> readFolderEvents(int) override { return {}; }

private:
    // A format of the table most of the time, else any code.
    std::uint32_t fourCc() {
        std::size_t count = 0;
        const auto* table = devices::v4l2::pixelFormatTable(&count);
        if (in_.ConsumeBool())
            return table[in_.ConsumeIntegralInRange<std::size_t>(0, count - 1)].fourcc;
        return in_.ConsumeIntegral<std::uint32_t>();
    }
    // Discrete, continuous, step-wise (1..3), or a type no driver should give.
    std::uint32_t type() {
        return in_.ConsumeBool() ? V4L2_FRMSIZE_TYPE_DISCRETE
                                 : in_.ConsumeIntegralInRange<std::uint32_t>(0, 4);
    }
    // Camera-like lengths mostly, any 32-bit value sometimes.
    std::uint32_t length() {
        return in_.ConsumeBool() ? in_.ConsumeIntegralInRange<std::uint32_t>(0, 4096)
                                 : in_.ConsumeIntegral<std::uint32_t>();
    }
    v4l2_fract fraction() {
        v4l2_fract f;
        f.numerator = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<std::uint32_t>(0, 2)
                                        : in_.ConsumeIntegral<std::uint32_t>();
        f.denominator = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<std::uint32_t>(0, 120)
                                          : in_.ConsumeIntegral<std::uint32_t>();
        return f;
    }

    FuzzedDataProvider& in_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzedKernel kernel(in);
    const std::vector<devices::v4l2::Mode> modes = devices::v4l2::enumerateModes(kernel, 3);
    FUZZ_CHECK(modes.size() <= 64 * 256);
    auto converter = makeCom<dshow::ColourConverter>();
    auto* converterIn = static_cast<dshow::InputPin*>(converter->pinAt(0));
    for (const devices::v4l2::Mode& mode : modes) {
        const devices::FrameFormat& f = mode.format;
        FUZZ_CHECK(mode.entry != nullptr);
        FUZZ_CHECK(f.subtype == mode.entry->subtype);
        FUZZ_CHECK(f.bitCount == mode.entry->bitCount);
        FUZZ_CHECK(f.compressed == (mode.entry->layout == devices::v4l2::Layout::Whole));
        FUZZ_CHECK(f.minFrameInterval > 0);
        FUZZ_CHECK(f.minFrameInterval <= f.frameInterval);
        FUZZ_CHECK(f.frameInterval <= f.maxFrameInterval);
        // What the capture pin offers for the mode, and the converter's answer to it.
        const dshow::MediaType type = dshow::mediaTypeOfFormat(f);
        FUZZ_CHECK(type.bitmapHeader() != nullptr);
        const HRESULT accepted = converter->CheckInputType(converterIn, type);
        FUZZ_CHECK(accepted == S_OK || accepted == S_FALSE);
    }
    return 0;
}
