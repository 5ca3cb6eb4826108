// The scale bar reader: finds the white box in the top right corner, the longest
// black run in it that white closes on both ends (the bar), and which round length
// written in the view's face explains every dark pixel left of the bar.
#include "scale_bar_reader.h"

#include "platform/vcl/formfonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <limits>
#include <vector>

namespace {

bool white(QRgb c) {
    return c == qRgb(255, 255, 255);
}
bool black(QRgb c) {
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}

// Every length the bar may state: 1, 2 and 5 x 10^n mm, written with as many
// decimals as the length needs.
QStringList candidateTexts() {
    QStringList texts;
    for (int n = -4; n <= 2; ++n)
        for (const int step : {1, 2, 5}) {
            const double mm = step * std::pow(10.0, n);
            texts << QString::number(mm, 'f', std::max(0, -n)) + QStringLiteral(" mm");
        }
    return texts;
}

QImage drawn(const QString& text) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(15);
    const QFontMetrics fm(font);
    QImage image(fm.horizontalAdvance(text), fm.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

// The smallest sum, over the strip, of the differences where the drawn text is laid
// and of the darkness everywhere else, for any place of the text in the strip; per
// pixel of the strip.
double explains(const QImage& strip, const QImage& text) {
    std::vector<int> dark(size_t(strip.width()) * strip.height());
    long long allDark = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x) {
            const int d = 255 - qGray(strip.pixel(x, y));
            dark[size_t(y) * strip.width() + x] = d;
            allDark += d;
        }
    long long best = std::numeric_limits<long long>::max();
    for (int oy = 0; oy + text.height() <= strip.height(); ++oy)
        for (int ox = 0; ox + text.width() <= strip.width(); ++ox) {
            long long sum = allDark;
            for (int y = 0; y < text.height(); ++y)
                for (int x = 0; x < text.width(); ++x) {
                    const int have = qGray(strip.pixel(ox + x, oy + y));
                    sum -= dark[size_t(oy + y) * strip.width() + ox + x];
                    sum += std::abs(have - qGray(text.pixel(x, y)));
                }
            best = std::min(best, sum);
        }
    if (best == std::numeric_limits<long long>::max())
        return 255;
    return double(best) / (double(strip.width()) * strip.height());
}

} // namespace

ReadScaleBar readScaleBar(const QImage& source) {
    ReadScaleBar read;
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const int w = picture.width(), h = picture.height();
    // The bar: the longest black run in a row with white just before and after it.
    int barLeft = -1, barY = -1;
    for (int y = 1; y < std::min(h, 120); ++y)
        for (int x = w / 2; x < w;) {
            if (!black(picture.pixel(x, y))) {
                ++x;
                continue;
            }
            int end = x;
            while (end < w && black(picture.pixel(end, y)))
                ++end;
            if (white(picture.pixel(x - 1, y)) && end < w && white(picture.pixel(end, y)) &&
                end - x > read.pixels) {
                read.pixels = end - x;
                barLeft = x;
                barY = y;
            }
            x = end;
        }
    if (read.pixels < 10) {
        read.error = QStringLiteral("no bar in the top right corner");
        return read;
    }
    // The white box: up and down from the gap left of the bar, then left along the
    // box's top row, which the text leaves white.
    const int gapX = barLeft - 2;
    int top = barY, bottom = barY;
    while (top > 0 && white(picture.pixel(gapX, top - 1)))
        --top;
    while (bottom + 1 < h && white(picture.pixel(gapX, bottom + 1)))
        ++bottom;
    int left = gapX;
    while (left > 0 && white(picture.pixel(left - 1, top)))
        --left;
    const QRect stripBox(left, top, barLeft - left, bottom - top + 1);
    if (stripBox.width() < 10 || stripBox.height() < 10) {
        read.error = QStringLiteral("no white box around the bar");
        return read;
    }
    const QImage strip = picture.copy(stripBox);
    static bool substituted = false;
    if (!substituted) {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   vcl::formFontSubstitutes(QStringLiteral("MS Sans Serif")));
        substituted = true;
    }
    read.mismatch = 256;
    for (const QString& text : candidateTexts()) {
        const double m = explains(strip, drawn(text));
        if (m < read.mismatch) {
            read.mismatch = m;
            read.text = text;
        }
    }
    return read;
}
