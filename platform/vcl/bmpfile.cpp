// Bitmap file writing and reading. Rows of 16, 24 and 32 bits go from the picture
// to the file without copying when they need no padding; low depths are packed
// from their palette indices.
#include "bmpfile.h"

#include "atomicfile.h"
#include "exceptions.h"
#include "palette.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace bmp {

namespace {

// Stores the low byte first whatever the host's byte order, as the file format demands: 0x1234
// becomes 34 12.
void put16(uchar* p, unsigned v) {
    p[0] = static_cast<uchar>(v);
    p[1] = static_cast<uchar>(v >> 8);
}
void put32(uchar* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uchar>(v >> (8 * i));
}
// The top byte is made unsigned before its shift, because a promoted int shifted left by 24 would
// run into the sign bit for bytes of 128 and more.
std::uint32_t get32(const uchar* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
unsigned get16(const uchar* p) {
    return p[0] | (p[1] << 8);
}

constexpr std::uint32_t BiRgb = 0, BiBitfields = 3;

// Headers, masks and palette: everything before the rows.
std::vector<uchar> headers(int width, int height, int bits, std::uint32_t imageSize,
                           TPixelFormat format) {
    const QList<QRgb>& table = palette::colorTable(format);
    const bool masks = format == pf16bit;
    // Three masks take 12 bytes, a palette four bytes per colour. A two-colour table adds 8, so
    // the rows then start at 14 + 40 + 8 = 62.
    const std::uint32_t extra = masks ? 12u : static_cast<std::uint32_t>(table.size()) * 4u;
    // The zero fill matters: the reserved fields, the resolution, the count of important colours
    // and the fourth byte of each palette entry are not written below.
    std::vector<uchar> h(14 + 40 + extra, 0);
    const std::uint32_t offBits = static_cast<std::uint32_t>(h.size());
    h[0] = 'B';
    h[1] = 'M';
    put32(&h[2], offBits + imageSize);
    put32(&h[10], offBits);
    uchar* info = &h[14];
    put32(info + 0, 40);
    put32(info + 4, static_cast<std::uint32_t>(width));
    put32(info + 8, static_cast<std::uint32_t>(height)); // positive: bottom-up
    put16(info + 12, 1);
    put16(info + 14, static_cast<unsigned>(bits));
    // 16-bit rows without masks mean 5-5-5 in this format, so only 5-6-5 has to spell out its
    // masks; load() tells the two apart the same way.
    put32(info + 16, masks ? BiBitfields : BiRgb);
    put32(info + 20, imageSize);
    put32(info + 32, static_cast<std::uint32_t>(table.size()));
    uchar* p = info + 40;
    if (masks) {
        put32(p, 0xF800);
        put32(p + 4, 0x07E0);
        put32(p + 8, 0x001F);
    }
    for (QRgb c : table) {
        p[0] = static_cast<uchar>(qBlue(c));
        p[1] = static_cast<uchar>(qGreen(c));
        p[2] = static_cast<uchar>(qRed(c));
        p += 4;
    }
    return h;
}

// Packs palette indices into 1, 4 or 8 bits per pixel, rows bottom-up, padded.
std::vector<uchar> packIndexed(const QImage& indexed, int bits, int stride) {
    const int w = indexed.width(), h = indexed.height();
    std::vector<uchar> out(static_cast<std::size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
        const uchar* src = indexed.constScanLine(y);
        // Top row 0 goes to the last place in the buffer, since the positive height in the header
        // promises bottom-up rows.
        uchar* dst = &out[static_cast<std::size_t>(h - 1 - y) * stride];
        for (int x = 0; x < w; ++x) {
            const int bit = x * bits;
            // The leftmost pixel takes the highest bits. At 4 bits, x = 3 gives bit 12: byte 1,
            // shift 8 - 4 - 4 = 0, the low half; x = 2 lands in the high half of the same byte.
            // The OR relies on the zero-filled buffer and on each index fitting into `bits` bits,
            // or it would spill into its neighbour.
            dst[bit / 8] |= static_cast<uchar>(src[x] << (8 - bits - bit % 8));
        }
    }
    return out;
}

} // namespace

void save(const QImage& source, TPixelFormat format, const QString& fileName) {
    const int bitsOf = palette::bitsPerPixel(format);
    // Palette formats come in as 32-bit pixels too and become indices only further down; the two
    // 16-bit formats share a depth, so the format itself decides between them.
    const QImage::Format layout = bitsOf == 24        ? QImage::Format_BGR888
                                  : bitsOf != 16      ? QImage::Format_RGB32
                                  : format == pf16bit ? QImage::Format_RGB16
                                                      : QImage::Format_RGB555;
    // A picture in another layout is converted; TBitmap's never needs it.
    const QImage image = source.format() == layout ? source : source.convertToFormat(layout);
    const int w = image.width(), h = image.height();
    const int bits = palette::bitsPerPixel(format);
    // Rounds the row up to whole 32-bit words. Five pixels of 24 bits are 120 bits, so (120 + 31)
    // / 32 = 4 words or 16 bytes, of which 15 carry pixels.
    const int stride = ((w * bits + 31) / 32) * 4;
    const std::uint32_t imageSize =
        static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(h);
    const std::vector<uchar> headers = bmp::headers(w, h, bits, imageSize, format);

    AtomicFileWriter file(fileName);
    file.write(headers.data(), headers.size());
    if (bits <= 8) {
        const std::vector<uchar> rows =
            packIndexed(palette::toIndexed(image, format), bits, stride);
        file.write(rows.data(), rows.size());
    } else if (w * (bits / 8) == stride) {
        // Rows are already DIB rows: hand them to the kernel bottom row first.
        std::vector<iovec> pieces(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            // The pieces point into `image`, so it has to stay alive and unchanged until
            // writeVector returns. The cast is there only because iov_base is not const; writing
            // just reads the rows.
            pieces[static_cast<std::size_t>(y)].iov_base =
                const_cast<uchar*>(image.constScanLine(h - 1 - y));
            pieces[static_cast<std::size_t>(y)].iov_len = static_cast<std::size_t>(stride);
        }
        file.writeVector(pieces.data(), h);
    } else {
        // The picture's row padding is not guaranteed to be zero; the file's is.
        const int used = w * (bits / 8);
        // Starts as zeros and receives only the `used` bytes of each row, which leaves the padding
        // at zero.
        std::vector<uchar> rows(imageSize, 0);
        for (int y = 0; y < h; ++y)
            std::memcpy(&rows[static_cast<std::size_t>(h - 1 - y) * stride], image.constScanLine(y),
                        static_cast<std::size_t>(used));
        file.write(rows.data(), rows.size());
    }
    // Has to come last: a write that throws skips it, so an incomplete file is not put in place of
    // the old one.
    file.commit();
}

QImage load(const QString& fileName, TPixelFormat* format) {
    QByteArray data;
    {
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw cannotOpenFile(fileName, errno);
        char buf[65536];
        for (;;) {
            // A read may return less than asked for or be interrupted by a signal, so the loop
            // goes on until it returns 0 at the end of the file.
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Saved first, because close() may overwrite errno.
                const int error = errno;
                ::close(fd);
                throw cannotOpenFile(fileName, error);
            }
            if (n == 0)
                break;
            data.append(buf, n);
        }
        ::close(fd);
    }
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    // 54 bytes are the file header and the smallest info header accepted here, 14 + 40, so the
    // fixed offsets read below stay inside the data. Files with the older 12-byte info header are
    // turned away.
    if (data.size() < 54 || p[0] != 'B' || p[1] != 'M' || get32(p + 14) < 40)
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    const unsigned bits = get16(p + 28);
    const std::uint32_t compression = get32(p + 30);
    TPixelFormat pf = pfDevice;
    switch (bits) {
    case 1:
        pf = pf1bit;
        break;
    case 4:
        pf = pf4bit;
        break;
    case 8:
        pf = pf8bit;
        break;
    case 16:
        // Bit fields with a six-bit green mask are 5-6-5; anything else 5-5-5.
        pf = (compression == BiBitfields && data.size() >= 54 + 12 && get32(p + 58) == 0x07E0)
                 ? pf16bit
                 : pf15bit;
        break;
    case 24:
        pf = pf24bit;
        break;
    case 32:
        pf = pf32bit;
        break;
    default:
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    }
    // The decoder picks the layout of the picture itself, so the file's depth is reported through
    // `pf` and not through the picture's format. `*format` is written only after decoding
    // succeeded; a throw leaves the caller's value alone.
    QImage image = QImage::fromData(data, "BMP");
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    *format = pf;
    return image;
}

} // namespace bmp
