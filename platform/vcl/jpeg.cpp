// TJPEGImage: the bitmap's pixels in (24-bit, or 32-bit read as B,G,R,X without a
// conversion), libjpeg out, through the atomic file writer.
#include "jpeg.h"

#include "atomicfile.h"
#include "bitmap.h"
#include "exceptions.h"
#include "jpegencoder.h"

void TJPEGImage::Assign(const TBitmap* source) {
    if (!source || source->Empty()) {
        pixels_ = QImage();
        return;
    }
    const QImage& image = source->Image();
    // 24- and 32-bit bitmaps are shared as they are (the encoder reads both
    // layouts); other formats are converted once.
    const bool direct =
        image.format() == QImage::Format_BGR888 || image.format() == QImage::Format_RGB32;
    pixels_ = direct ? image : image.convertToFormat(QImage::Format_BGR888);
}

void TJPEGImage::SaveToFile(const QString& fileName) const {
    if (Empty())
        throw EInvalidGraphic(QStringLiteral("Cannot save an empty JPEG image"));
    AtomicFileWriter file(fileName);
    jpegcodec::Pixels px{pixels_.constBits(),
                         pixels_.width(),
                         pixels_.height(),
                         static_cast<std::ptrdiff_t>(pixels_.bytesPerLine()),
                         true,
                         pixels_.format() == QImage::Format_RGB32 ? 4 : 3};
    int error = 0;
    char message[256] = {0};
    int quality =
        CompressionQuality < 1 ? 1 : (CompressionQuality > 100 ? 100 : CompressionQuality);
    const QByteArray comment = Comment.toUtf8();
    if (!jpegcodec::encodeToFd(px, quality, file.descriptor(), &error, message, sizeof message,
                               comment.constData(), static_cast<std::size_t>(comment.size()))) {
        if (message[0] != 0)
            throw EInvalidGraphic(
                QStringLiteral("JPEG error: %1").arg(QString::fromLocal8Bit(message)));
        file.fail(error);
    }
    file.commit();
}
