// e2e_screen_probe: reads screenshots for the end-to-end tests, so they click on
// what the screen shows rather than on fixed places.
//   e2e_screen_probe marks SHOT [WIDTHxHEIGHT+LEFT+TOP]
//     the simulated micrometer's 0 and 50 marks: "X0 Y0 X50 Y50 SPACING" in pixels
//     of the box (of the whole shot without one); SPACING is the mean distance of
//     neighbouring long marks (ten divisions)
//   e2e_screen_probe scale SHOT [WIDTHxHEIGHT+LEFT+TOP]
//     the 0, 50 and 100 marks of a micrometer seen whole: "X0 Y0 X50 Y50 X100 Y100"
//   e2e_screen_probe long SHOT [WIDTHxHEIGHT+LEFT+TOP]
//     every long mark of a micrometer seen whole, 0 to 100: "X0 Y0 X10 Y10 ... X100 Y100"
//   e2e_screen_probe bar SHOT [WIDTHxHEIGHT+LEFT+TOP]
//     the scale bar in the top right corner: "PIXELS LABEL MISMATCH", its drawn
//     length, the label read from the pixels ("0.2 mm") and how far the label's
//     pixels are from that text drawn (mean grey difference, 0 to 255)
//   e2e_screen_probe changed BEFORE AFTER
//     the box around every pixel that changed clearly: "WIDTHxHEIGHT+LEFT+TOP"
//   e2e_screen_probe colour SHOT WIDTHxHEIGHT+LEFT+TOP RRGGBB
//     the share (0 to 1) of the box's pixels that have exactly that colour
//   e2e_screen_probe covers PICTURE SHOT WIDTHxHEIGHT+LEFT+TOP
//     how far the box differs from the picture stretched over it, at its corners,
//     the middles of its edges and its middle: the largest mean channel difference
//     of 8 x 8 picture pixels at one of them, then the nine means, row by row
// SHOT is an X window dump (xwd, quick to take) or any picture Qt reads.
#include "scale_bar_reader.h"
#include "tests/support/micrometer_marks.h"

#include <QGuiApplication>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include <cstdio>
#include <cstring>

namespace {

// An X window dump in ZPixmap form with 24 or 32 bits a pixel, as xwd writes it
// from a true-colour screen; a null picture for anything else.
QImage readXwd(const QByteArray& bytes) {
    if (bytes.size() < 100)
        return {};
    auto field = [&](int i) { return qFromBigEndian<quint32>(bytes.constData() + 4 * i); };
    const quint32 headerSize = field(0), version = field(1), format = field(2);
    const int width = int(field(4)), height = int(field(5));
    const quint32 byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const quint32 redMask = field(14), greenMask = field(15), blueMask = field(16);
    const quint32 colours = field(19);
    if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width <= 0 ||
        height <= 0)
        return {};
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (start + qint64(bytesPerLine) * height > bytes.size())
        return {};
    auto shift = [](quint32 mask) { return mask ? __builtin_ctz(mask) : 0; };
    QImage image(width, height, QImage::Format_RGB32);
    const int bytesPerPixel = int(bitsPerPixel / 8);
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uchar*>(bytes.constData() + start + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + x * bytesPerPixel;
            quint32 v = 0;
            for (int b = 0; b < bytesPerPixel; ++b)
                v |= quint32(p[b]) << (byteOrder == 0 ? 8 * b : 8 * (bytesPerPixel - 1 - b));
            out[x] =
                qRgb(int((v & redMask) >> shift(redMask)), int((v & greenMask) >> shift(greenMask)),
                     int((v & blueMask) >> shift(blueMask)));
        }
    }
    return image;
}

QImage readShot(const char* name) {
    QFile file(QString::fromLocal8Bit(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QImage image = readXwd(bytes);
    if (image.isNull())
        image.loadFromData(bytes);
    if (image.isNull())
        std::fprintf(stderr, "cannot read %s\n", name);
    return image;
}

// A box "WIDTHxHEIGHT+LEFT+TOP"; an empty rectangle when the text is none.
QRect parseBox(const char* text) {
    static const QRegularExpression box(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"));
    const auto m = box.match(QString::fromLocal8Bit(text));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "bad box %s\n", text);
        return {};
    }
    return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                 m.captured(2).toInt());
}

// The shot named by argv[2], cut to the box in argv[3] when there is one.
QImage shotInBox(int argc, char** argv) {
    QImage picture = readShot(argv[2]);
    if (picture.isNull() || argc <= 3)
        return picture;
    const QRect box = parseBox(argv[3]);
    return box.isEmpty() ? QImage() : picture.copy(box);
}

enum class Which { Zero50, Scale, Long };

int marks(int argc, char** argv, Which which = Which::Zero50) {
    const QImage picture = shotInBox(argc, argv);
    if (picture.isNull())
        return 2;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const micrometer::Marks found = micrometer::findLongMarks(
        grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()));
    if (!found.ok()) {
        std::fprintf(stderr, "no micrometer: %s\n", found.error.c_str());
        return 1;
    }
    const micrometer::Mark& zero = found.marks[0];
    const micrometer::Mark& fifty = found.marks[5];
    if (which != Which::Zero50) {
        if (found.marks.size() != 11) {
            std::fprintf(stderr, "%zu long marks seen, not 11\n", found.marks.size());
            return 1;
        }
        if (which == Which::Long) {
            for (size_t i = 0; i < found.marks.size(); ++i)
                std::printf("%s%.2f %.2f", i ? " " : "", found.marks[i].x, found.marks[i].y);
            std::printf("\n");
            return 0;
        }
        const micrometer::Mark& hundred = found.marks[10];
        std::printf("%.2f %.2f %.2f %.2f %.2f %.2f\n", zero.x, zero.y, fifty.x, fifty.y, hundred.x,
                    hundred.y);
        return 0;
    }
    std::printf("%.2f %.2f %.2f %.2f %.3f\n", zero.x, zero.y, fifty.x, fifty.y, found.spacing());
    return 0;
}

int bar(int argc, char** argv) {
    // Drawing the labels to compare needs the fonts, as the program has them.
    QGuiApplication app(argc, argv);
    const QImage picture = shotInBox(argc, argv);
    if (picture.isNull())
        return 2;
    const ReadScaleBar read = readScaleBar(picture);
    if (!read.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(read.error));
        return 1;
    }
    std::printf("%d %s %.2f\n", read.pixels, qPrintable(read.text), read.mismatch);
    return 0;
}

int changed(char** argv) {
    const QImage before = readShot(argv[2]).convertToFormat(QImage::Format_RGB32);
    const QImage after = readShot(argv[3]).convertToFormat(QImage::Format_RGB32);
    if (before.isNull() || after.isNull() || before.size() != after.size())
        return 2;
    int left = after.width(), top = after.height(), right = -1, bottom = -1;
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x) {
            const int d = std::abs(qRed(a[x]) - qRed(b[x])) +
                          std::abs(qGreen(a[x]) - qGreen(b[x])) +
                          std::abs(qBlue(a[x]) - qBlue(b[x]));
            if (d < 60)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {
        std::fprintf(stderr, "nothing changed\n");
        return 1;
    }
    std::printf("%dx%d+%d+%d\n", right - left + 1, bottom - top + 1, left, top);
    return 0;
}

int colour(char** argv) {
    const QImage shot = readShot(argv[2]).convertToFormat(QImage::Format_RGB32);
    const QRect box = parseBox(argv[3]);
    bool ok = false;
    const QRgb wanted = qRgb(0, 0, 0) | QString::fromLocal8Bit(argv[4]).toUInt(&ok, 16);
    if (shot.isNull() || box.isEmpty() || !ok || !shot.rect().contains(box))
        return 2;
    long long same = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            same += shot.pixel(x, y) == wanted;
    std::printf("%.3f\n", double(same) / (double(box.width()) * box.height()));
    return 0;
}

int covers(char** argv) {
    const QImage picture = readShot(argv[2]).convertToFormat(QImage::Format_RGB32);
    const QImage shot = readShot(argv[3]).convertToFormat(QImage::Format_RGB32);
    const QRect box = parseBox(argv[4]);
    constexpr int n = 8;
    if (picture.width() < 3 * n || picture.height() < 3 * n || shot.isNull() || box.isEmpty() ||
        !shot.rect().contains(box))
        return 2;
    const double sx = double(box.width()) / picture.width();
    const double sy = double(box.height()) / picture.height();
    // Blocks at the corners (inside the outermost ring, which lies under its frame's
    // one-pixel edge), at the middles of the edges and in the middle.
    const int xs[3] = {1, (picture.width() - n) / 2, picture.width() - n - 1};
    const int ys[3] = {1, (picture.height() - n) / 2, picture.height() - n - 1};
    double worst = 0;
    QByteArray means;
    for (const int py0 : ys)
        for (const int px0 : xs) {
            long long sum = 0;
            for (int py = py0; py < py0 + n; ++py)
                for (int px = px0; px < px0 + n; ++px) {
                    // The screen pixel at the middle of the picture pixel's place.
                    const QRgb a = picture.pixel(px, py);
                    const QRgb b = shot.pixel(box.left() + int((px + 0.5) * sx),
                                              box.top() + int((py + 0.5) * sy));
                    sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                           std::abs(qBlue(a) - qBlue(b));
                }
            const double mean = double(sum) / (3.0 * n * n);
            worst = std::max(worst, mean);
            means += ' ' + QByteArray::number(mean, 'f', 2);
        }
    std::printf("%.2f%s\n", worst, means.constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "marks") == 0)
        return marks(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "scale") == 0)
        return marks(argc, argv, Which::Scale);
    if (argc >= 3 && std::strcmp(argv[1], "long") == 0)
        return marks(argc, argv, Which::Long);
    if (argc >= 3 && std::strcmp(argv[1], "bar") == 0)
        return bar(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "changed") == 0)
        return changed(argv);
    if (argc == 5 && std::strcmp(argv[1], "colour") == 0)
        return colour(argv);
    if (argc == 5 && std::strcmp(argv[1], "covers") == 0)
        return covers(argv);
    std::fprintf(stderr,
                 "usage: %s marks|scale|long|bar SHOT [WxH+X+Y] | changed BEFORE AFTER | colour "
                 "SHOT WxH+X+Y "
                 "RRGGBB | covers PICTURE SHOT WxH+X+Y\n",
                 argv[0]);
    return 2;
}
