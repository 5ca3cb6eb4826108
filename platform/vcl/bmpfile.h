// Windows bitmap files: BITMAPFILEHEADER, BITMAPINFOHEADER, palette or colour
// masks, then bottom-up rows padded to four bytes, pixels in B,G,R order.
#pragma once

#include "pixelformat.h"

#include <QImage>
#include <QString>

namespace bmp {

// Writes `image` (in TBitmap's backing format for `format`) as a bitmap file of
// that format, through a temporary file renamed into place. Throws
// EFCreateError / EWriteError.
void save(const QImage& image, TPixelFormat format, const QString& fileName);

// Reads a bitmap file; `format` receives the file's pixel format. Throws
// EFOpenError when the file cannot be read, EInvalidGraphic when it is no valid
// bitmap.
QImage load(const QString& fileName, TPixelFormat* format);

} // namespace bmp
