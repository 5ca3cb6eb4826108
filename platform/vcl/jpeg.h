// TJPEGImage: a picture kept for JPEG files. Assigning a bitmap takes a 24-bit
// copy of its pixels; saving encodes them with libjpeg's defaults at
// CompressionQuality (baseline, colour, the picture's own size).
#pragma once

#include <QImage>
#include <QString>

class TBitmap;

class TJPEGImage {
public:
    // The program's save quality, also the quality of a save that sets none.
    static constexpr int DefaultQuality = 45;

    // Takes a 24-bit copy of the bitmap's pixels; null empties the picture.
    void Assign(const TBitmap* source);
    bool Empty() const { return pixels_.isNull(); }
    int Width() const { return pixels_.width(); }
    int Height() const { return pixels_.height(); }

    int CompressionQuality = DefaultQuality;
    // Text written into the file's COM marker (UTF-8, cut to what a marker holds);
    // empty writes none, and the file is the same as without this field.
    QString Comment;
    // Encoding happens in SaveToFile; kept for callers that compress first.
    void Compress() {}

    // Writes the JPEG file atomically. Throws EFCreateError / EWriteError, and
    // EInvalidGraphic for an empty picture.
    void SaveToFile(const QString& fileName) const;

    // The 24-bit pixels that will be encoded (B,G,R bytes).
    const QImage& pixels() const { return pixels_; }

private:
    QImage pixels_;
};
