// TTIFFImage: a picture kept for TIFF files, written with libtiff: RGB, 8 bits a
// channel, deflate-compressed, and with a pixel size where one is known, stated the
// way ImageJ writes it: XResolution/YResolution in pixels per millimetre (ResolutionUnit
// none) and an ImageJ description naming the unit, "unit=mm".
#pragma once

#include <QImage>
#include <QString>

class TBitmap;

class TTIFFImage {
public:
    // Takes a 24-bit copy of the bitmap's pixels; null empties the picture.
    void Assign(const TBitmap* source);
    bool Empty() const { return pixels_.isNull(); }
    int Width() const { return pixels_.width(); }
    int Height() const { return pixels_.height(); }

    // Millimetres of the specimen per picture pixel; 0 writes no pixel size.
    double MmPerPixel = 0;
    // Free text carried in the description (the measurement); may be empty.
    QString Description;

    // The ImageDescription written: with a pixel size the ImageJ header lines
    // ("ImageJ=...", "unit=mm") come first, the free text after them as one
    // "info=" line.
    QString descriptionText() const;

    // Writes the file atomically. Throws EFCreateError / EWriteError, and
    // EInvalidGraphic for an empty picture.
    void SaveToFile(const QString& fileName) const;

private:
    QImage pixels_; // RGB888
};
