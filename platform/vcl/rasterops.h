// Pixel-exact drawing helpers shared by the canvas: pen modes applied pixel by
// pixel, thin lines that leave out their end point, and copies between pictures
// that may scale or mirror or reuse memory.
#pragma once

#include "color.h"
#include "graphicstypes.h"

#include <QImage>
#include <QRect>

namespace raster {

// The pen colour combined with the picture's colour by `mode`, both plain RGB.
TColor combine(TPenMode mode, TColor pen, TColor dst);

// Reads and writes one pixel in plain RGB; coordinates must lie inside.
TColor readPixel(const QImage& image, int x, int y);
void writePixel(QImage& image, int x, int y, TColor color);

// One pixel through the pen mode; outside pixels are skipped.
void plot(QImage& image, int x, int y, TColor pen, TPenMode mode);

// A one-pixel line from a towards b; b itself is not drawn.
void thinLine(QImage& image, QPoint a, QPoint b, TColor pen, TPenMode mode);

// Applies `mode` with `pen` wherever `coverage` (ARGB32 premultiplied, placed at
// `origin`) is mostly opaque: shapes drawn in a raster mode are first rendered as
// coverage, so that every pixel is combined exactly once.
void applyCoverage(QImage& image, const QImage& coverage, QPoint origin, TColor pen, TPenMode mode);

// Copies srcRect of src onto dstRect of dst, scaling by nearest pixel; a negative
// width or height on one side only mirrors along that axis. Clipped to both
// pictures. False when the rectangles are empty.
bool blit(QImage& dst, QRect dstRect, const QImage& src, QRect srcRect);

// `source` copied whole into `memory`, which is reused when it has the same size and
// format and nothing else holds it: a fresh screen-size copy faults in every page at
// its first write, which costs several times the copy itself.
void copyInto(const QImage& source, QImage& memory);

} // namespace raster
