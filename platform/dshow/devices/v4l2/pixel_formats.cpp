// The pixel-format table and the copy that turns driver buffers into samples.
#include "platform/dshow/devices/v4l2/pixel_formats.h"

#include <linux/videodev2.h>

#include <cstring>
#include <iterator>

namespace devices::v4l2 {

namespace {

// Driver order decides the format order; this table only says what each one is.
// V4L2 names formats by memory byte order: BGR24 is B,G,R, which is exactly the
// DIB's RGB24, so it needs only the row flip; RGB24 (R,G,B) also needs R and B
// exchanged. XBGR32/BGR32/ABGR32 are B,G,R,X in memory like the DIB's RGB32.
constexpr PixelFormatEntry kTable[] = {
    {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, 16, Layout::Packed, "YUYV"},
    {V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_UYVY, 16, Layout::Packed, "UYVY"},
    {V4L2_PIX_FMT_NV12, MEDIASUBTYPE_NV12, 12, Layout::SemiPlanar420, "NV12"},
    {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420, 12, Layout::Planar420, "YU12"},
    {V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, 24, Layout::Whole, "MJPG"},
    {V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_MJPG, 24, Layout::Whole, "JPEG"},
    {V4L2_PIX_FMT_H264, MEDIASUBTYPE_H264, 24, Layout::Whole, "H264"},
    {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24, 24, Layout::FlipRows, "BGR3"},
    {V4L2_PIX_FMT_RGB24, MEDIASUBTYPE_RGB24, 24, Layout::FlipRowsSwap, "RGB3"},
    {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32, 32, Layout::FlipRows, "XR24"},
    {V4L2_PIX_FMT_ABGR32, MEDIASUBTYPE_RGB32, 32, Layout::FlipRows, "AR24"},
    {V4L2_PIX_FMT_BGR32, MEDIASUBTYPE_RGB32, 32, Layout::FlipRows, "BGR4"},
};

// Rounds a row up to whole 32-bit words, as a DIB requires. For 641 pixels at 24 bits, 15384 bits
// plus 31, divided by 32, gives 481 words or 1924 bytes: 1923 of pixels and one of padding.
std::size_t dibStride(int width, int bitCount) {
    return ((std::size_t(width) * std::size_t(bitCount) + 31) / 32) * 4;
}

// Copies `rows` rows of `rowBytes` from a source pitch to a destination pitch.
void copyRows(const std::uint8_t* src, std::size_t srcPitch, std::uint8_t* dst,
              std::size_t dstPitch, std::size_t rowBytes, int rows) {
    // One block copy is right only when neither side has padding. Otherwise each row is copied by
    // itself, and the last one reads just rowBytes, so the source may end without its final
    // padding.
    if (srcPitch == rowBytes && dstPitch == rowBytes) {
        std::memcpy(dst, src, rowBytes * std::size_t(rows));
        return;
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + dstPitch * std::size_t(y), src + srcPitch * std::size_t(y), rowBytes);
}

} // namespace

// The returned pointer refers to the static table, so it stays valid for the whole run and callers
// may keep it without owning it.
const PixelFormatEntry* findPixelFormat(std::uint32_t fourcc) {
    for (const auto& e : kTable)
        if (e.fourcc == fourcc)
            return &e;
    return nullptr;
}

// count is written unconditionally and must not be null. The array belongs to the table and is not
// to be freed.
const PixelFormatEntry* pixelFormatTable(std::size_t* count) {
    *count = std::size(kTable);
    return kTable;
}

std::size_t copyFrame(const PixelFormatEntry& entry, const DriverFrame& frame,
                      const std::uint8_t* src, std::size_t used, std::uint8_t* dst,
                      std::size_t capacity) {
    const int w = frame.width;
    const int h = frame.height;
    // Handled before the size checks because a compressed frame's length comes from the driver's
    // byte count, not from width and height. An empty buffer counts as a dropped frame.
    if (entry.layout == Layout::Whole) {
        if (used == 0 || used > capacity)
            return 0;
        std::memcpy(dst, src, used);
        return used;
    }
    // Must come before the conversion to size_t: a negative side would turn into a huge one, and
    // uh - 1 below would wrap for a height of zero.
    if (w <= 0 || h <= 0)
        return 0;
    const std::size_t uw = std::size_t(w);
    const std::size_t uh = std::size_t(h);

    switch (entry.layout) {
    case Layout::Packed: {
        const std::size_t rowBytes = uw * std::size_t(entry.bitCount) / 8;
        // The driver may pad its rows; 0 stands for no padding.
        const std::size_t pitch = frame.bytesPerLine ? frame.bytesPerLine : rowBytes;
        const std::size_t total = rowBytes * uh;
        // The last row needs only its pixels, not its padding. For 640 x 480 YUYV at a pitch of
        // 1344, that is 1344 * 479 + 1280 = 645056 bytes, not 645120. A pitch below the row size
        // would make rows overlap and is refused.
        if (pitch < rowBytes || used < pitch * (uh - 1) + rowBytes || capacity < total)
            return 0;
        copyRows(src, pitch, dst, rowBytes, rowBytes, h);
        return total;
    }
    case Layout::Planar420:
    case Layout::SemiPlanar420: {
        const std::size_t pitch = frame.bytesPerLine ? frame.bytesPerLine : uw;
        // The sample is tightly packed, so its size follows from the width and not from the
        // driver's pitch: 640 x 480 gives 460800 bytes.
        const std::size_t total = uw * uh * 3 / 2;
        const std::size_t chromaRows = (uh + 1) / 2;
        // Unlike the packed case, this asks for full pitches down to the last chroma row. 640 x
        // 480 at a pitch of 704 needs 704 * 480 + 704 * 240 = 506880 bytes.
        if (pitch < uw || used < pitch * uh + pitch * chromaRows || capacity < total)
            return 0;
        copyRows(src, pitch, dst, uw, uw, h);
        // Chroma starts after the padded luma rows in the source but after the packed ones in the
        // sample, so the two offsets differ whenever pitch exceeds the width.
        const std::uint8_t* chroma = src + pitch * uh;
        std::uint8_t* out = dst + uw * uh;
        if (entry.layout == Layout::SemiPlanar420) {
            // Interleaved UV has one byte pair for every two pixels, so a chroma row is as wide as
            // a luma row and there are half as many of them.
            copyRows(chroma, pitch, out, uw, uw, int(uh / 2));
        } else {
            // U and V planes follow each other at half the luma pitch.
            const std::size_t cw = uw / 2;
            // At 640 x 480 with a pitch of 704, chroma rows are 320 bytes at a pitch of 352. The
            // second plane then starts 352 * 240 = 84480 bytes after the first in the source, but
            // 320 * 240 = 76800 bytes after it in the sample.
            const std::size_t cp = pitch / 2;
            copyRows(chroma, cp, out, cw, cw, int(uh / 2));
            copyRows(chroma + cp * (uh / 2), cp, out + cw * (uh / 2), cw, cw, int(uh / 2));
        }
        return total;
    }
    case Layout::FlipRows:
    case Layout::FlipRowsSwap: {
        const std::size_t bpp = std::size_t(entry.bitCount) / 8;
        const std::size_t rowBytes = uw * bpp;
        const std::size_t pitch = frame.bytesPerLine ? frame.bytesPerLine : rowBytes;
        // Source and sample rows are spaced independently: pitch is the driver's choice, while
        // stride follows the DIB rule. Both must hold at least rowBytes.
        const std::size_t stride = dibStride(w, entry.bitCount);
        const std::size_t total = stride * uh;
        if (pitch < rowBytes || used < pitch * (uh - 1) + rowBytes || capacity < total)
            return 0;
        for (std::size_t y = 0; y < uh; ++y) {
            const std::uint8_t* s = src + pitch * y;
            std::uint8_t* d = dst + stride * (uh - 1 - y); // the DIB's first row is the bottom one
            if (entry.layout == Layout::FlipRows) {
                std::memcpy(d, s, rowBytes);
            } else {
                for (std::size_t x = 0; x < uw; ++x, s += bpp, d += bpp) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                }
            }
            // The row start is worked out again because the swapping loop has moved d. Clearing
            // the padding keeps old buffer contents out of the sample; when stride equals rowBytes
            // nothing is cleared.
            std::memset(dst + stride * (uh - 1 - y) + rowBytes, 0, stride - rowBytes);
        }
        return total;
    }
    // Compressed frames have already returned above; the case only completes the switch.
    case Layout::Whole:
        break;
    }
    return 0;
}

FrameFormat makeFrameFormat(const PixelFormatEntry& entry, int width, int height,
                            REFERENCE_TIME interval, REFERENCE_TIME minInterval,
                            REFERENCE_TIME maxInterval) {
    FrameFormat f;
    f.subtype = entry.subtype;
    f.width = width;
    f.height = height;
    f.bitCount = entry.bitCount;
    f.frameInterval = interval;
    f.minFrameInterval = minInterval;
    f.maxFrameInterval = maxInterval;
    // Compressed frames vary in length, so their sample size is given as 0 rather than a fixed
    // number. The sides and intervals are taken over unchecked.
    f.compressed = entry.layout == Layout::Whole;
    f.sampleSize =
        f.compressed ? 0 : uncompressedFrameSize(entry.subtype, width, height, entry.bitCount);
    return f;
}

} // namespace devices::v4l2
