// Emulated RGB24 modes and their per-frame conversion, with the project's own
// converters: the vector YUY2 kernel, libjpeg with damaged frames refused, and
// plain loops for the rarer YUV layouts.
#include "platform/dshow/devices/v4l2/rgb_emulation.h"

#include "platform/dshow/devices/v4l2/v4l2_log.h"
#include "platform/dshow/pixels/pixel_convert.h"
#include "platform/dshow/pixels/yuv_convert.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <map>
#include <utility>

namespace devices::v4l2 {

namespace {

// Size of the whole bottom-up sample, row padding included. convertToRgb24 divides it by the
// height to get the stride back, so it has to remain a whole number of equal rows.
std::size_t dibSize(int width, int height) {
    return uncompressedFrameSize(MEDIASUBTYPE_RGB24, width, height, 24);
}

} // namespace

// Serves two callers that must agree: addEmulatedModes ranks feeds by it, and convertToRgb24
// refuses whatever it rates -1. Raising a format from -1 therefore also needs a working conversion
// there. H264 and the 24-bit RGB formats end in the default case.
int rgbConversionCost(const PixelFormatEntry& entry, int width, int height) {
    const bool evenWidth = width % 2 == 0;
    // In 4:2:0 layouts a 2 x 2 block of pixels shares one chroma pair, so both sides have to be
    // even; the 4:2:2 formats need only an even width.
    const bool evenSize = evenWidth && height % 2 == 0;
    switch (entry.fourcc) {
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_BGR32:
        return 0; // a byte copy
    case V4L2_PIX_FMT_YUYV:
        return evenWidth ? 1 : -1; // pixel pairs share their chroma
    case V4L2_PIX_FMT_UYVY:
        return evenWidth ? 2 : -1;
    case V4L2_PIX_FMT_NV12:
        return evenSize ? 3 : -1;
    case V4L2_PIX_FMT_YUV420:
        return evenSize ? 4 : -1;
    case V4L2_PIX_FMT_MJPEG: // lossy, and decoding costs several times a YUV frame
    case V4L2_PIX_FMT_JPEG:
        return 5;
    default:
        return -1;
    }
}

// Works in two passes: the first finds the cheapest feed of each size and the sizes that have
// RGB24 already, the second builds the new modes. best points into *modes, so nothing may be
// appended to that vector until both passes are done; a reallocation would leave the pointers
// dangling.
void addEmulatedModes(std::vector<Mode>* modes, const QString& device) {
    std::vector<std::pair<int, int>> order;          // sizes as they first appear
    std::map<std::pair<int, int>, const Mode*> best; // cheapest feed of each size
    std::map<std::pair<int, int>, bool> native;      // sizes with RGB24 already
    for (const Mode& m : *modes) {
        const std::pair<int, int> size{m.format.width, m.format.height};
        if (!best.contains(size) && !native.contains(size))
            order.push_back(size);
        if (m.format.subtype == MEDIASUBTYPE_RGB24) {
            native[size] = true;
            continue;
        }
        // entry is dereferenced here, so every mode that is not RGB24 must come with one.
        const int cost = rgbConversionCost(*m.entry, size.first, size.second);
        if (cost < 0)
            continue;
        auto it = best.find(size);
        // Strictly cheaper, so on a tie the format the driver listed first stays. With MJPG (5)
        // listed before YUYV (1) at 1280 x 720, YUYV replaces it; a later JPEG would not replace
        // MJPG.
        if (it == best.end() ||
            cost < rgbConversionCost(*it->second->entry, size.first, size.second))
            best[size] = &m;
    }
    std::vector<Mode> added;
    for (const auto& size : order) {
        if (native.contains(size) || !best.contains(size))
            continue;
        const Mode& feed = *best[size];
        Mode m;
        m.entry = feed.entry;
        m.emulated = true;
        // Copying the feed's format keeps its size and frame intervals, since the camera still
        // streams at the feed's rates. Only the fields that describe the picture data are replaced
        // below.
        m.format = feed.format;
        m.format.subtype = MEDIASUBTYPE_RGB24;
        m.format.bitCount = 24;
        m.format.compressed = false;
        m.format.sampleSize = std::uint32_t(dibSize(size.first, size.second));
        qCDebug(lcV4l2).noquote() << device << "RGB24" << size.first << "x" << size.second
                                  << "is converted from" << feed.entry->name;
        added.push_back(m);
    }
    modes->insert(modes->end(), added.begin(), added.end());
}

std::size_t convertToRgb24(const PixelFormatEntry& entry, const DriverFrame& frame,
                           const std::uint8_t* src, std::size_t used, std::uint8_t* dst,
                           std::size_t capacity) {
    const int w = frame.width;
    const int h = frame.height;
    // Also guards the cases below: 4:2:0 frames that get past it have even sides, so uh / 2 is
    // exact, and uh cannot be 0 in the division at the end.
    if (w <= 0 || h <= 0 || rgbConversionCost(entry, w, h) < 0)
        return 0;
    const std::size_t total = dibSize(w, h);
    // Checked before any converter runs, because they are given dst without its capacity.
    if (capacity < total || used == 0)
        return 0;
    const std::size_t uw = std::size_t(w);
    const std::size_t uh = std::size_t(h);
    namespace px = dshow::pixels;

    switch (entry.layout) {
    case Layout::Whole:
        // The expected size goes along with the data. On failure the return value of 0 tells the
        // caller to drop the frame, whatever dst holds by then.
        if (!px::jpegToBgr(src, used, w, h, dst, 3))
            return 0;
        break;
    case Layout::Packed: {
        const std::size_t rowBytes = uw * 2;
        const std::size_t pitch = frame.bytesPerLine ? frame.bytesPerLine : rowBytes;
        // The same bound as in copyFrame: full pitches for all rows but the last, which may come
        // without its padding.
        if (pitch < rowBytes || used < pitch * (uh - 1) + rowBytes)
            return 0;
        if (entry.fourcc == V4L2_PIX_FMT_UYVY)
            px::uyvyToBgr(src, std::ptrdiff_t(pitch), w, h, dst, 3);
        else
            px::yuy2ToBgr(src, std::ptrdiff_t(pitch), w, h, dst, 3);
        break;
    }
    case Layout::SemiPlanar420: {
        const std::size_t pitch = frame.bytesPerLine ? frame.bytesPerLine : uw;
        if (pitch < uw || used < pitch * uh + pitch * (uh / 2))
            return 0;
        // The UV plane begins after the padded luma rows and has the same pitch as they do.
        px::nv12ToBgr(src, std::ptrdiff_t(pitch), src + pitch * uh, std::ptrdiff_t(pitch), w, h,
                      dst, 3);
        break;
    }
    case Layout::Planar420: {
        // U and V planes follow the Y plane at half its pitch.
        const std::size_t pitch = frame.bytesPerLine ? frame.bytesPerLine : uw;
        const std::size_t chromaPitch = pitch / 2;
        const std::size_t chromaPlane = chromaPitch * (uh / 2);
        // At 640 x 480 without padding the chroma pitch is 320 and each plane has 320 * 240 =
        // 76800 bytes. U then starts at 307200, V at 384000, and the frame must hold 460800 bytes.
        if (pitch < uw || used < pitch * uh + 2 * chromaPlane)
            return 0;
        const std::uint8_t* u = src + pitch * uh;
        px::i420ToBgr(src, std::ptrdiff_t(pitch), u, u + chromaPlane, std::ptrdiff_t(chromaPitch),
                      w, h, dst, 3);
        break;
    }
    case Layout::FlipRows: { // B,G,R,X
        // Four bytes per pixel is right for every format that arrives here: BGR24 shares this
        // layout but was refused above by its cost of -1.
        const std::size_t rowBytes = uw * 4;
        const std::size_t pitch = frame.bytesPerLine ? frame.bytesPerLine : rowBytes;
        if (pitch < rowBytes || used < pitch * (uh - 1) + rowBytes)
            return 0;
        px::bgrToBgr(src, std::ptrdiff_t(pitch), 4, w, h, dst, 3);
        break;
    }
    case Layout::FlipRowsSwap:
        return 0;
    }
    // Rows of a width that is not a multiple of four end in padding the kernels skip.
    const std::size_t stride = total / uh;
    // A row of 642 pixels has 1926 bytes in a stride of 1928, so two bytes are cleared. At 640 the
    // stride is exactly 1920 and the loop is skipped.
    if (stride > uw * 3)
        for (std::size_t y = 0; y < uh; ++y)
            std::fill(dst + stride * y + uw * 3, dst + stride * (y + 1), std::uint8_t(0));
    return total;
}

} // namespace devices::v4l2
