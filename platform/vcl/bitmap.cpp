// TBitmap: size, pixel format, copies and files.
#include "bitmap.h"

#include "bmpfile.h"
#include "exceptions.h"
#include "palette.h"

#include <QPainter>

#include <cstring>

// Keeps a picture as a QImage together with its size and pixel format. The image must stay in the
// layout that backingFormat gives for the current format, so the methods that set the format or
// take in a foreign image convert it first. Formats without a layout of their own share the 32-bit
// one, and snapToPalette then limits their colours. Methods that alter the picture update these
// fields first and call Changed last, so a listener sees the finished state.
QImage::Format TBitmap::backingFormat(TPixelFormat format) {
    switch (format) {
    case pf15bit:
        return QImage::Format_RGB555;
    case pf16bit:
        return QImage::Format_RGB16;
    case pf24bit:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_RGB32;
    }
}

// Low-depth pixels are held in 32 bits but only ever take palette colours.
static QImage snapToPalette(const QImage& image, TPixelFormat format) {
    if (image.isNull() || palette::colorTable(format).isEmpty())
        return image;
    // The detour through the indexed image does the limiting: each pixel comes back as a table
    // colour, in 32 bits again.
    return palette::toIndexed(image, format).convertToFormat(QImage::Format_RGB32);
}

// A new picture whose every byte is set, row padding included, so that files
// written from it never carry stray memory.
static QImage newImage(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    if (image.isNull())
        throw EOutOfResources(QStringLiteral("Out of system resources"));
    std::memset(image.bits(), 0xFF, static_cast<std::size_t>(image.sizeInBytes()));
    if (format == QImage::Format_RGB555) // 0xFFFF is not a valid 5-5-5 pixel
        image.fill(Qt::white);
    return image;
}

TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(*this)) {}

TBitmap::~TBitmap() = default;

void TBitmap::Changed() {
    if (OnChange)
        OnChange();
}

void TBitmap::SetSize(int width, int height) {
    width = width < 0 ? 0 : width;
    height = height < 0 ? 0 : height;
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    if (width == 0 || height == 0) {
        image_ = QImage();
    } else {
        // The new area starts white and the old picture is drawn at the top left, so growing adds
        // white at the right and bottom and shrinking crops there.
        QImage next = newImage(width, height, backingFormat(format_));
        if (!image_.isNull()) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, image_);
        }
        image_ = next;
    }
    Changed();
}

void TBitmap::setSizeForOverwrite(int width, int height) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    if (width_ == 0 || height_ == 0) {
        image_ = QImage();
    } else {
        // QImage leaves new pixels unset, so the caller must write every pixel before anything
        // reads them; only the row padding is cleared here.
        image_ = QImage(width_, height_, backingFormat(format_));
        if (image_.isNull())
            throw EOutOfResources(QStringLiteral("Out of system resources"));
        // Rows are padded to a multiple of four bytes: a pf24bit row of 5 pixels uses 15 bytes of
        // 16, leaving 1 to clear.
        const std::size_t used = static_cast<std::size_t>(image_.width()) * image_.depth() / 8;
        const std::size_t padding = static_cast<std::size_t>(image_.bytesPerLine()) - used;
        if (padding != 0)
            for (int row = 0; row < height_; ++row)
                std::memset(image_.scanLine(row) + used, 0, padding);
    }
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_)
        return;
    format_ = format;
    // Colours lost in going to a lower depth do not return when the format is raised again.
    if (!image_.isNull())
        image_ = snapToPalette(image_.convertToFormat(backingFormat(format)), format);
    Changed();
}

void TBitmap::Assign(const TBitmap* source) {
    if (source == this)
        return;
    // A null source empties the picture but keeps the pixel format.
    if (!source) {
        image_ = QImage();
        width_ = height_ = 0;
    } else {
        format_ = source->format_;
        width_ = source->width_;
        height_ = source->height_;
        image_ = source->image_; // shared until either side writes
    }
    Changed();
}

void TBitmap::setImage(const QImage& image, TPixelFormat format) {
    format_ = format;
    image_ = image.isNull() ? QImage()
                            : snapToPalette(image.convertToFormat(backingFormat(format)), format);
    width_ = image_.width();
    height_ = image_.height();
    Changed();
}

uchar* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= Height())
        throw EInvalidGraphic(QStringLiteral("Scan line index out of range"));
    // The non-const scanLine detaches first, so writing through the pointer leaves bitmaps that
    // share the pixels after Assign unchanged.
    return image_.scanLine(row);
}

const uchar* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= Height())
        throw EInvalidGraphic(QStringLiteral("Scan line index out of range"));
    return image_.constScanLine(row);
}

void TBitmap::SaveToFile(const QString& fileName) const {
    if (Empty())
        throw EInvalidGraphic(QStringLiteral("Cannot save an empty bitmap"));
    bmp::save(image_, format_, fileName);
}

void TBitmap::LoadFromFile(const QString& fileName) {
    // Reading into locals keeps the current picture intact if the load throws.
    TPixelFormat format = pfDevice;
    QImage image = bmp::load(fileName, &format);
    setImage(image, format);
}
