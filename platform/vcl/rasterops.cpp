// Pixel-level drawing. Lines are plotted here rather than by QPainter so that the
// end point is left out exactly and raster pen modes work on every pixel format.
#include "rasterops.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace raster {

// Draws pixel by pixel: thinLine and applyCoverage decide which pixels to touch, and plot clips
// each one, then stores the pen or merges it with the old colour through combine. readPixel and
// writePixel hide the image's memory layout, so the modes work on TColor values alone. The two
// drawing loops convert the pen through ColorToRGB once beforehand, as plot passes it on
// unchanged. blit and copyInto stand apart and move whole areas without pen modes.
TColor combine(TPenMode mode, TColor pen, TColor dst) {
    const std::uint32_t p = static_cast<std::uint32_t>(pen) & 0xFFFFFF;
    const std::uint32_t d = static_cast<std::uint32_t>(dst) & 0xFFFFFF;
    std::uint32_t r = p;
    switch (mode) {
    case pmBlack:
        r = 0;
        break;
    case pmWhite:
        r = 0xFFFFFF;
        break;
    case pmNop:
        r = d;
        break;
    case pmNot:
        r = ~d;
        break;
    case pmCopy:
        r = p;
        break;
    case pmNotCopy:
        r = ~p;
        break;
    case pmMergePenNot:
        r = p | ~d;
        break;
    case pmMaskPenNot:
        r = p & ~d;
        break;
    case pmMergeNotPen:
        r = ~p | d;
        break;
    case pmMaskNotPen:
        r = ~p & d;
        break;
    case pmMerge:
        r = p | d;
        break;
    case pmNotMerge:
        r = ~(p | d);
        break;
    case pmMask:
        r = p & d;
        break;
    case pmNotMask:
        r = ~(p & d);
        break;
    case pmXor:
        r = p ^ d;
        break;
    case pmNotXor:
        r = ~(p ^ d);
        break;
    }
    // The inversions also set the top byte, so it is cleared again: pmNot on black gives
    // 0xFFFFFFFF, cut here to 0xFFFFFF.
    return static_cast<TColor>(r & 0xFFFFFF);
}

TColor readPixel(const QImage& image, int x, int y) {
    switch (image.format()) {
    case QImage::Format_BGR888: {
        // Three bytes a pixel with blue first, hence the reversed indices.
        const uchar* p = image.constScanLine(y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        QRgb v = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        return RGB(qRed(v), qGreen(v), qBlue(v));
    }
    default: {
        // The generic path is slower but lets Qt decode the format, for instance looking up a
        // palette entry or undoing premultiplied alpha.
        QRgb v = image.pixel(x, y);
        return RGB(qRed(v), qGreen(v), qBlue(v));
    }
    }
}

void writePixel(QImage& image, int x, int y, TColor color) {
    switch (image.format()) {
    case QImage::Format_BGR888: {
        // The non-const scanLine detaches, so other QImage copies sharing these pixels keep their
        // old content.
        uchar* p = image.scanLine(y) + 3 * x;
        p[0] = static_cast<uchar>(GetBValue(color));
        p[1] = static_cast<uchar>(GetGValue(color));
        p[2] = static_cast<uchar>(GetRValue(color));
        break;
    }
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = toQRgb(color);
        break;
    default:
        image.setPixel(x, y, toQRgb(color));
        break;
    }
}

void plot(QImage& image, int x, int y, TColor pen, TPenMode mode) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    // pmCopy does not depend on the old colour, so the read is skipped.
    if (mode == pmCopy)
        writePixel(image, x, y, pen);
    else
        writePixel(image, x, y, combine(mode, pen, readPixel(image, x, y)));
}

void thinLine(QImage& image, QPoint a, QPoint b, TColor pen, TPenMode mode) {
    pen = ColorToRGB(pen);
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    // Bresenham over the major axis; the loop stops before the end point.
    if (dx >= dy) {
        // err tells when the minor axis is due a step. With dx = 0 as well as dy = 0 the loop does
        // not run, so a line from a point to itself draws nothing.
        int err = 2 * dy - dx;
        for (int i = 0; i < dx; ++i) {
            plot(image, x, y, pen, mode);
            // An exact tie steps only when moving right, so a line takes the same path in both
            // directions. From (0,0) to (4,2) it plots (0,0), (1,1), (2,1), (3,2); backwards it
            // plots (4,2), (3,2), (2,1), (1,1).
            if (err > 0 || (err == 0 && sx > 0)) {
                y += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
            x += sx;
        }
    } else {
        int err = 2 * dx - dy;
        for (int i = 0; i < dy; ++i) {
            plot(image, x, y, pen, mode);
            // The same tie rule on the vertical axis: a tie steps only when moving down.
            if (err > 0 || (err == 0 && sy > 0)) {
                x += sx;
                err -= 2 * dy;
            }
            err += 2 * dx;
            y += sy;
        }
    }
}

void applyCoverage(QImage& image, const QImage& coverage, QPoint origin, TColor pen,
                   TPenMode mode) {
    pen = ColorToRGB(pen);
    for (int cy = 0; cy < coverage.height(); ++cy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(coverage.constScanLine(cy));
        for (int cx = 0; cx < coverage.width(); ++cx) {
            // Alpha is a yes-or-no test here: 128 applies the pen in full, 127 leaves the pixel
            // alone, so soft edges become hard ones.
            if (qAlpha(row[cx]) >= 128)
                plot(image, origin.x() + cx, origin.y() + cy, pen, mode);
        }
    }
}

// A rectangle given as origin and signed size, turned into the pixels it covers:
// from x + w up to x (excluded) when w is negative.
static QRect covered(const QRect& r) {
    // For example x = 10, w = -3 becomes x = 7, w = 3: pixels 7, 8 and 9.
    int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return QRect(x, y, w, h);
}

bool blit(QImage& dst, QRect dstRect, const QImage& src, QRect srcRect) {
    // Must be worked out before covered() drops the signs. Two negative widths cancel out and give
    // no mirroring.
    const bool flipX = (dstRect.width() < 0) != (srcRect.width() < 0);
    const bool flipY = (dstRect.height() < 0) != (srcRect.height() < 0);
    dstRect = covered(dstRect);
    srcRect = covered(srcRect);
    if (dstRect.isEmpty() || srcRect.isEmpty() || dst.isNull() || src.isNull())
        return false;
    QPainter p(&dst);
    // Source mode replaces the destination, alpha included, instead of blending over it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (flipX || flipY)
        p.drawImage(dstRect, src.copy(srcRect).mirrored(flipX, flipY));
    else
        p.drawImage(dstRect, src, srcRect);
    return true;
}

void copyInto(const QImage& source, QImage& memory) {
    // Shared memory is replaced too, because writing to it would make scanLine detach and copy the
    // old pixels first.
    if (memory.size() != source.size() || memory.format() != source.format() ||
        !memory.isDetached())
        memory = QImage(source.size(), source.format());
    // Reached with a null source or when the allocation failed.
    if (memory.isNull())
        return;
    // Equal size and format do not guarantee equal strides, as a QImage over an outside buffer may
    // have its own; the smaller one stays inside both rows.
    const qsizetype rowBytes = std::min(memory.bytesPerLine(), source.bytesPerLine());
    for (int y = 0; y < memory.height(); ++y)
        std::memcpy(memory.scanLine(y), source.constScanLine(y), size_t(rowBytes));
    // The row copy carries pixels only; a reused image would otherwise keep the palette and
    // resolution of its previous content.
    memory.setColorTable(source.colorTable());
    memory.setDevicePixelRatio(source.devicePixelRatio());
    memory.setDotsPerMeterX(source.dotsPerMeterX());
    memory.setDotsPerMeterY(source.dotsPerMeterY());
}

} // namespace raster
