// TTIFFImage: the picture as RGB rows to libtiff, which writes through a duplicate
// of the atomic writer's descriptor, so the file is still committed (flushed and
// renamed) by the writer and never left half-written under its name.
#include "tiff.h"

#include "atomicfile.h"
#include "bitmap.h"
#include "exceptions.h"

#include <QFile>

#include <tiffio.h>

#include <cerrno>
#include <unistd.h>

namespace {

// libtiff's own messages go to stderr by default; its failures reach us as return
// values, which become the writer's error.
struct QuietLibtiff {
    TIFFErrorHandler error = TIFFSetErrorHandler(nullptr);
    TIFFErrorHandler warning = TIFFSetWarningHandler(nullptr);
    ~QuietLibtiff() {
        TIFFSetErrorHandler(error);
        TIFFSetWarningHandler(warning);
    }
};

} // namespace

void TTIFFImage::Assign(const TBitmap* source) {
    if (!source || source->Empty()) {
        pixels_ = QImage();
        return;
    }
    pixels_ = source->Image().convertToFormat(QImage::Format_RGB888);
}

QString TTIFFImage::descriptionText() const {
    QString text;
    if (MmPerPixel > 0)
        // ImageJ reads its own header from the description; the resolution tags
        // give the size of a pixel, this the unit it is in.
        text = QStringLiteral("ImageJ=1.53t\nunit=mm\n");
    if (!Description.isEmpty()) {
        QString info = Description;
        info.replace(u'\n', u' ');
        text += MmPerPixel > 0 ? QStringLiteral("info=") + info + u'\n' : info;
    }
    return text;
}

void TTIFFImage::SaveToFile(const QString& fileName) const {
    if (pixels_.isNull())
        throw EInvalidGraphic(QStringLiteral("Cannot save an empty TIFF image"));
    AtomicFileWriter file(fileName);
    const int fd = ::dup(file.descriptor());
    if (fd < 0)
        file.fail(errno);
    const QuietLibtiff quiet;
    TIFF* tif = TIFFFdOpen(fd, QFile::encodeName(fileName).constData(), "w");
    if (!tif) {
        ::close(fd);
        file.fail(EIO);
    }
    const auto w = static_cast<uint32_t>(pixels_.width());
    const auto h = static_cast<uint32_t>(pixels_.height());
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) &&
              TIFFSetField(tif, TIFFTAG_SOFTWARE, "capture");
    if (ok && MmPerPixel > 0) {
        // Pixels per millimetre of the specimen, the unit named in the description.
        // Not per centimetre with ResolutionUnit centimetre: ImageJ 1.53t then takes
        // the description's "mm" for the centimetres and shows pixels ten times too
        // small (0.01 mm for 100 px/cm).
        const float perMm = static_cast<float>(1.0 / MmPerPixel);
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, perMm) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, perMm) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
    }
    const QByteArray description = descriptionText().toUtf8();
    if (ok && !description.isEmpty())
        ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.constData());
    for (uint32_t y = 0; ok && y < h; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(pixels_.constScanLine(static_cast<int>(y))),
                               y, 0) == 1;
    ok = ok && TIFFFlush(tif) == 1;
    const int error = errno;
    TIFFClose(tif); // closes the duplicate; the writer's descriptor stays open
    if (!ok)
        file.fail(error ? error : EIO);
    file.commit();
}
