// The fixed palettes of the low-depth pixel formats and the snapping of pixels to
// them: pf1bit black and white, pf4bit the sixteen classic colours, pf8bit those
// sixteen, a 6x6x6 colour cube and 24 greys.
#pragma once

#include "pixelformat.h"

#include <QImage>
#include <QList>

namespace palette {

// Bits per pixel of `format` in a file: 1, 4, 8, 16, 24 or 32.
int bitsPerPixel(TPixelFormat format);
// The palette of a 1-, 4- or 8-bit format; empty for the others.
const QList<QRgb>& colorTable(TPixelFormat format);
// Each pixel as its nearest palette index (Format_Indexed8 with the palette).
QImage toIndexed(const QImage& image, TPixelFormat format);

} // namespace palette
