// StretchDIBits onto canvases. A one-to-one copy into a picture of the same
// layout moves whole rows; everything else takes the source rectangle upright
// into a picture of its own and lets the canvas copy scale it.
#include "dib.h"

#include "rasterops.h"

#include <QImage>

#include <cstdlib>
#include <cstring>

std::size_t dibStride(const BITMAPINFOHEADER& header) {
    if (header.biWidth <= 0 || header.biBitCount == 0)
        return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(header.biWidth) * header.biBitCount;
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

std::size_t dibImageSize(const BITMAPINFOHEADER& header) {
    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(header.biHeight));
    return static_cast<std::size_t>(dibStride(header) * rows);
}

namespace {

struct Span {
    int start; // first pixel
    int length;
    bool mirrored; // the size was negative
};

Span normalized(int start, int size) {
    if (size < 0)
        return {start + size, -size, true};
    return {start, size, false};
}

// Row `y` counted from the top of the picture, as stored in memory.
const uchar* dibRow(const uchar* bits, std::size_t stride, int height, bool bottomUp, int y) {
    const int memoryRow = bottomUp ? height - 1 - y : y;
    return bits + stride * static_cast<std::size_t>(memoryRow);
}

void copyPixels(uchar* dst, const uchar* src, int pixels, int bytesPerPixel) {
    if (bytesPerPixel == 3) {
        std::memcpy(dst, src, static_cast<std::size_t>(pixels) * 3);
        return;
    }
    // 32-bit rows: the fourth byte is undefined in a DIB, opaque in the picture.
    auto* d = reinterpret_cast<std::uint32_t*>(dst);
    const auto* s = reinterpret_cast<const std::uint32_t*>(src);
    for (int i = 0; i < pixels; ++i)
        d[i] = s[i] | 0xFF000000u;
}

} // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    TCanvas* canvas = TCanvas::fromHandle(hdc);
    if (!canvas || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB ||
        (h.biBitCount != 24 && h.biBitCount != 32))
        return 0;
    QImage& target = canvas->Image();
    if (target.isNull() || destWidth == 0 || destHeight == 0)
        return 0;

    const int width = h.biWidth;
    const int height = static_cast<int>(std::llabs(h.biHeight));
    const bool bottomUp = h.biHeight > 0;
    const std::size_t stride = dibStride(h);
    const int bpp = h.biBitCount / 8;
    const auto* data = static_cast<const uchar*>(bits);

    // Source rectangle, clipped to the DIB, in rows counted from the top.
    Span sx = normalized(xSrc, srcWidth), sy = normalized(ySrc, srcHeight);
    if (sx.start < 0 || sy.start < 0 || sx.length == 0 || sy.length == 0 ||
        sx.start + sx.length > width || sy.start + sy.length > height)
        return 0;
    const int top = bottomUp ? height - sy.start - sy.length : sy.start;

    const QImage::Format layout = bpp == 3 ? QImage::Format_BGR888 : QImage::Format_RGB32;
    if (destWidth == srcWidth && destHeight == srcHeight && srcWidth > 0 && srcHeight > 0 &&
        target.format() == layout) {
        // One to one into the same layout: whole rows, clipped to the picture.
        const int x0 = std::max(0, -xDest), x1 = std::min(sx.length, target.width() - xDest);
        const int y0 = std::max(0, -yDest), y1 = std::min(sy.length, target.height() - yDest);
        for (int r = y0; r < y1; ++r) {
            const uchar* src = dibRow(data, stride, height, bottomUp, top + r) +
                               static_cast<std::size_t>(sx.start + x0) * bpp;
            uchar* dst = target.scanLine(yDest + r) + static_cast<std::size_t>(xDest + x0) * bpp;
            if (x1 > x0)
                copyPixels(dst, src, x1 - x0, bpp);
        }
        canvas->Changed();
        return sy.length;
    }

    // General case: the source rectangle upright, then a scaling copy.
    QImage upright(sx.length, sy.length, layout);
    if (upright.isNull())
        return 0;
    for (int r = 0; r < sy.length; ++r)
        copyPixels(upright.scanLine(r),
                   dibRow(data, stride, height, bottomUp, top + r) +
                       static_cast<std::size_t>(sx.start) * bpp,
                   sx.length, bpp);
    // A negative source size mirrors like a negative destination size.
    const QRect from(sx.mirrored ? sx.length : 0, sy.mirrored ? sy.length : 0,
                     sx.mirrored ? -sx.length : sx.length, sy.mirrored ? -sy.length : sy.length);
    if (!raster::blit(target, QRect(xDest, yDest, destWidth, destHeight), upright, from))
        return 0;
    canvas->Changed();
    return sy.length;
}
