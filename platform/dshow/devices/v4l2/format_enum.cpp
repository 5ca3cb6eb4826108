// Walks VIDIOC_ENUM_FMT, VIDIOC_ENUM_FRAMESIZES and VIDIOC_ENUM_FRAMEINTERVALS.
// One FrameFormat per pixel format and size, carrying the interval range, the
// way capture pins describe their capabilities.
#include "platform/dshow/devices/v4l2/format_enum.h"

#include "platform/dshow/devices/v4l2/v4l2_log.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace devices::v4l2 {

namespace {

// Bounds that stop a misbehaving driver from making us loop for ever.
constexpr std::uint32_t kMaxFormats = 64;
// Reaching a bound is not an error: the loop ends and what was found so far is kept.
constexpr std::uint32_t kMaxSizes = 256;
constexpr std::uint32_t kMaxIntervals = 256;
// Caps the sizes offered for a single range, which could otherwise hold thousands.
constexpr std::size_t kMaxStepwiseSizes = 12;
constexpr REFERENCE_TIME kDefaultInterval = 333333; // 30 frames/s when the driver says nothing

// Whether a size from the driver can be a mode: a frame of 0 pixels, or one so large
// that its buffer sizes overflow, would be a broken picture or a broken allocation.
bool usableSize(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= std::uint32_t(kMaxFrameSide) &&
           height <= std::uint32_t(kMaxFrameSide);
}

// Times are in 100 ns units. Zero means nothing usable has been found, which intervals() relies
// on.
struct IntervalRange {
    REFERENCE_TIME preferred = 0;
    REFERENCE_TIME shortest = 0;
    REFERENCE_TIME longest = 0;
};

// Gives one fixed rate as all three values. VIDIOC_G_PARM reports the device's current setting,
// not one for the size being listed, so this is only the fallback.
IntervalRange currentRate(V4l2Io& io, int fd) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    REFERENCE_TIME t = kDefaultInterval;
    if (io.ioctl(fd, VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        const auto& tpf = parm.parm.capture.timeperframe;
        // A zero fraction from the driver leaves the default in place.
        if (REFERENCE_TIME v = intervalFromFraction(tpf.numerator, tpf.denominator); v > 0)
            t = v;
    }
    return {t, t, t};
}

// Gathers discrete intervals into one range or takes a step-wise range whole. Any ioctl failure
// ends the list, whether the entries have run out or the driver lacks the call.
IntervalRange intervals(V4l2Io& io, int fd, std::uint32_t fourcc, int width, int height) {
    IntervalRange r;
    for (std::uint32_t i = 0; i < kMaxIntervals; ++i) {
        v4l2_frmivalenum e{};
        e.index = i;
        e.pixel_format = fourcc;
        e.width = std::uint32_t(width);
        e.height = std::uint32_t(height);
        if (io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) != 0)
            break;
        if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const REFERENCE_TIME v =
                intervalFromFraction(e.discrete.numerator, e.discrete.denominator);
            if (v <= 0)
                continue;
            // Zero stands for "none yet" and must not enter the minimum. Entries of 1/30 s and
            // 1/15 s end as 333333 and 666667.
            r.shortest = r.shortest ? std::min(r.shortest, v) : v;
            r.longest = std::max(r.longest, v);
            continue;
        }
        // Step-wise and continuous ranges come as one entry.
        r.shortest = intervalFromFraction(e.stepwise.min.numerator, e.stepwise.min.denominator);
        r.longest = intervalFromFraction(e.stepwise.max.numerator, e.stepwise.max.denominator);
        // Also catches a range with one unusable end: the zero moves to shortest, and the check
        // below then replaces the whole range by the current rate.
        if (r.longest < r.shortest)
            std::swap(r.longest, r.shortest);
        break;
    }
    if (r.shortest <= 0)
        return currentRate(io, fd);
    // Cameras run at their fastest rate unless told otherwise.
    r.preferred = r.shortest;
    return r;
}

// Tries three sources in turn: discrete sizes, a range turned into a short list, and for drivers
// that list nothing the size VIDIOC_TRY_FMT settles on. An empty result means the pixel format
// yields no mode.
std::vector<std::pair<int, int>> sizes(V4l2Io& io, int fd, std::uint32_t fourcc) {
    std::vector<std::pair<int, int>> sizes;
    for (std::uint32_t i = 0; i < kMaxSizes; ++i) {
        v4l2_frmsizeenum e{};
        e.index = i;
        e.pixel_format = fourcc;
        if (io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) != 0)
            break;
        if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            if (usableSize(e.discrete.width, e.discrete.height))
                sizes.emplace_back(int(e.discrete.width), int(e.discrete.height));
            else
                qCDebug(lcV4l2) << "skipping frame size" << e.discrete.width << "x"
                                << e.discrete.height;
            continue;
        }
        // A range is cut at the largest usable side; its sizes lie on its own grid.
        const auto& s = e.stepwise;
        if (!usableSize(s.min_width, s.min_height) || s.max_width < s.min_width ||
            s.max_height < s.min_height)
            return {};
        const bool continuous = e.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
        // Cuts the value while it is still unsigned, so a huge one from the driver cannot turn
        // negative as an int.
        const auto side = [](std::uint32_t v) {
            return int(std::min<std::uint32_t>(v, kMaxFrameSide));
        };
        // A step of 0 counts as 1, and a continuous range allows every pixel.
        const auto step = [&](std::uint32_t v) { return continuous ? 1 : side(std::max(v, 1u)); };
        return stepwiseSizes(int(s.min_width), side(s.max_width), step(s.step_width),
                             int(s.min_height), side(s.max_height), step(s.step_height));
    }
    if (!sizes.empty())
        return sizes;
    // Drivers without size enumeration: the size they settle on for this format.
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Starts from the current format so that the request carries a real size; only the pixel
    // format is then replaced. VIDIOC_TRY_FMT negotiates without changing the device.
    if (io.ioctl(fd, VIDIOC_G_FMT, &fmt) != 0)
        return sizes;
    fmt.fmt.pix.pixelformat = fourcc;
    // A driver may answer with another pixel format than the one asked for, and that size would
    // say nothing about this one.
    if (io.ioctl(fd, VIDIOC_TRY_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == fourcc &&
        usableSize(fmt.fmt.pix.width, fmt.fmt.pix.height))
        sizes.emplace_back(int(fmt.fmt.pix.width), int(fmt.fmt.pix.height));
    return sizes;
}

} // namespace

// Converts seconds as a fraction to 100 ns units, rounded to nearest: 1/30 gives 333333 and
// 1001/30000 gives 333667. A zero numerator or denominator gives 0, which callers treat as
// unusable.
REFERENCE_TIME intervalFromFraction(std::uint32_t numerator, std::uint32_t denominator) {
    if (denominator == 0)
        return 0;
    // Widened first: the largest 32-bit numerator times ten million is about 4.3e16, which fits 64
    // bits but not 32.
    const std::uint64_t n = std::uint64_t(numerator) * 10'000'000ULL;
    return REFERENCE_TIME((n + denominator / 2) / denominator);
}

// Picks the common sizes that lie on the driver's grid and adds the largest one it allows. A range
// that is inverted or starts at zero or below gives an empty list.
std::vector<std::pair<int, int>> stepwiseSizes(int minWidth, int maxWidth, int stepWidth,
                                               int minHeight, int maxHeight, int stepHeight) {
    static constexpr std::pair<int, int> kCommon[] = {
        {160, 120},   {176, 144},   {320, 240},   {352, 288},   {640, 360},   {640, 480},
        {800, 600},   {1024, 768},  {1280, 720},  {1280, 960},  {1280, 1024}, {1600, 1200},
        {1920, 1080}, {2048, 1536}, {2592, 1944}, {3840, 2160},
    };
    std::vector<std::pair<int, int>> out;
    if (minWidth <= 0 || minHeight <= 0 || maxWidth < minWidth || maxHeight < minHeight)
        return out;
    // A step of zero would divide by zero in the remainders below.
    stepWidth = std::max(stepWidth, 1);
    stepHeight = std::max(stepHeight, 1);
    // The grid starts at the minimum, not at zero. With minimum 50 and step 16, a width of 640 is
    // off it, since 590 % 16 is 14.
    const auto fits = [&](int w, int h) {
        return w >= minWidth && w <= maxWidth && h >= minHeight && h <= maxHeight &&
               (w - minWidth) % stepWidth == 0 && (h - minHeight) % stepHeight == 0;
    };
    for (const auto& s : kCommon)
        if (fits(s.first, s.second))
            out.push_back(s);
    // The maximum itself may be off the grid: widths 160 to 1930 in steps of 16 end at 1930 - 1770
    // % 16 = 1920.
    const std::pair<int, int> largest{maxWidth - (maxWidth - minWidth) % stepWidth,
                                      maxHeight - (maxHeight - minHeight) % stepHeight};
    // With no common size on the grid, the smallest size stands in, so a valid range gives at
    // least one.
    if (out.empty())
        out.emplace_back(minWidth, minHeight);
    // Drops from the front, where the smaller sizes are, and leaves room for the largest. If all
    // 16 fit, five go, 11 stay and the largest may make 12.
    if (out.size() >= kMaxStepwiseSizes)
        out.erase(out.begin(), out.end() - std::ptrdiff_t(kMaxStepwiseSizes - 1));
    // Checking the last entry is enough because kCommon is sorted by width, then height, so the
    // largest size can only stand at the end. Keep that order when adding sizes.
    if (out.back() != largest)
        out.push_back(largest);
    return out;
}

// Builds one Mode for each pair of pixel format and size, in the order the driver lists them. A
// failing first ioctl gives an empty list, with no separate error.
std::vector<Mode> enumerateModes(V4l2Io& io, int fd) {
    std::vector<Mode> modes;
    for (std::uint32_t i = 0; i < kMaxFormats; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        const PixelFormatEntry* entry = findPixelFormat(desc.pixelformat);
        if (!entry) {
            // The code holds its four characters lowest byte first; the final 0 ends the string
            // for the log.
            char code[5] = {char(desc.pixelformat & 0xff), char((desc.pixelformat >> 8) & 0xff),
                            char((desc.pixelformat >> 16) & 0xff),
                            char((desc.pixelformat >> 24) & 0xff), 0};
            qCDebug(lcV4l2) << "skipping pixel format" << code << "(no media subtype for it)";
            continue;
        }
        for (const auto& [w, h] : sizes(io, fd, desc.pixelformat)) {
            const IntervalRange r = intervals(io, fd, desc.pixelformat, w, h);
            // The entry goes along with the format, so the mode still knows which driver pixel
            // format it came from.
            modes.push_back(
                {makeFrameFormat(*entry, w, h, r.preferred, r.shortest, r.longest), entry});
        }
    }
    return modes;
}

} // namespace devices::v4l2
