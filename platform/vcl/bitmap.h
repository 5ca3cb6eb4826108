// TBitmap: a picture with a pixel format, backed by a QImage whose rows have the
// byte layout of the platform's bottom-up DIB rows (apart from the row order):
// pf24bit is B,G,R bytes (QImage::Format_BGR888), pf32bit B,G,R,x
// (Format_RGB32), pf15bit/pf16bit 5-5-5/5-6-5 words. pf1bit, pf4bit and pf8bit
// keep their pixels in 32 bits, limited to their palette, and are packed only
// when written to a file. GUI thread only.
#pragma once

#include "canvas.h"
#include "pixelformat.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class TBitmap : public CanvasSurface {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizing keeps the pixels that stay inside; new pixels are white.
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    void SetSize(int width, int height);
    // A fresh picture of this size for a caller that writes every pixel (a grab
    // drawing a whole frame): no old pixels kept and no fill; the row padding is
    // zeroed so that files written from it never carry stray memory.
    void setSizeForOverwrite(int width, int height);
    // True while the width or the height is 0.
    bool Empty() const { return image_.isNull(); }

    TPixelFormat PixelFormat() const { return format_; }
    // Converts the pixels to the new format (low depths snap to their palette).
    void SetPixelFormat(TPixelFormat format);

    TCanvas* Canvas() { return canvas_.get(); }

    // Deep copy of the picture and its pixel format; null empties this bitmap.
    void Assign(const TBitmap* source);

    // The bytes of one row, top row 0, in the layout named above. Throws
    // EInvalidGraphic for a row outside the picture. Call Changed() after writing.
    uchar* ScanLine(int row);
    const uchar* ScanLine(int row) const;

    // Writes a Windows bitmap file in this bitmap's own format, atomically.
    // Throws EFCreateError / EWriteError, and EInvalidGraphic for an empty bitmap.
    void SaveToFile(const QString& fileName) const;
    // Reads a Windows bitmap file; the pixel format follows the file. Throws
    // EFOpenError or EInvalidGraphic and leaves the bitmap unchanged then.
    void LoadFromFile(const QString& fileName);

    // The backing picture, for painting and resampling.
    const QImage& Image() const { return image_; }
    // Replaces the picture; it is converted to the backing format of `format`.
    void setImage(const QImage& image, TPixelFormat format);

    // Called after every change of the pixels or size.
    std::function<void()> OnChange;
    void Changed();

    // The QImage format that holds pixels of `format`.
    static QImage::Format backingFormat(TPixelFormat format);

    QImage& surfaceImage() override { return image_; }
    void surfaceChanged() override { Changed(); }

private:
    QImage image_; // null while either side is 0
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pfDevice;
    std::unique_ptr<TCanvas> canvas_;
};
