// The scale bar: its round length, its layout in the top right corner, its drawing
// on a picture and the overlay that shows it over the view.
#include "ScaleBar.h"

#include "LocaleFormat.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont barFont(qreal ratio) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(std::max(1, qRound(15 * ratio)));
    return f;
}

struct Layout {
    int pad, gap, thickness, textWidth, height;
};

// Box and drawing both use this layout, so they agree on every position. At ratio 1.5 the pad is
// 9, the gap 12 and the bar 6 pixels thick; the minimums keep each part visible at small ratios.
Layout layoutOf(const TScaleBar& bar, qreal ratio) {
    const QFontMetrics fm(barFont(ratio));
    Layout l;
    l.pad = std::max(1, qRound(6 * ratio));
    l.gap = std::max(1, qRound(8 * ratio));
    l.thickness = std::max(2, qRound(4 * ratio));
    l.textWidth = fm.horizontalAdvance(bar.Text);
    l.height = fm.height() + 2 * l.pad;
    return l;
}

} // namespace

// For 0.37 the decade is 0.1: 0.5 is too long, 0.2 fits and is returned. Steps are tried from the
// longest down, so the first that fits is the answer.
double roundBarLength(double maxMm) {
    // The negated test also catches NaN. The 0 returned here tells scaleBarFor that there is no
    // bar.
    if (!(maxMm > 0) || !std::isfinite(maxMm))
        return 0;
    const double decade = std::pow(10.0, std::floor(std::log10(maxMm)));
    for (const double step : {5.0, 2.0, 1.0})
        // A hair of slack: 0.3 / 0.1 must not lose to rounding in the last bit.
        if (step * decade <= maxMm * (1 + 1e-12))
            return step * decade;
    return decade / 2; // not reached: 1 x decade is always at most maxMm
}

// At 0.001 mm per pixel and 1280 pixels a fifth of the width is 0.256 mm, so the bar is 0.2 mm
// long, 200 pixels, with the text "0.2 mm".
std::optional<TScaleBar> scaleBarFor(double mmPerPixel, int pictureWidth) {
    if (!(mmPerPixel > 0) || pictureWidth <= 0)
        return std::nullopt;
    TScaleBar bar;
    bar.Mm = roundBarLength(mmPerPixel * pictureWidth / 5.0);
    if (bar.Mm <= 0)
        return std::nullopt;
    bar.Pixels = std::max(1, static_cast<int>(std::lround(bar.Mm / mmPerPixel)));
    // One decimal for each place below 1: 0.05 has logarithm -1.3, floor -2, so two decimals; 20
    // needs none. The small addition keeps an exact power of ten, whose logarithm may come out a
    // hair too low, from gaining a decimal.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(bar.Mm) + 1e-9)));
    bar.Text = formatFixed(bar.Mm, 0, decimals) + QStringLiteral(" mm");
    return bar;
}

// From left to right: pad, text, gap, bar, pad. drawScaleBar repeats this order, so both must
// change together. The box is anchored at the right, so its left edge goes negative when the
// picture is too narrow.
QRect scaleBarBox(const TScaleBar& bar, QSize size, qreal ratio) {
    const Layout l = layoutOf(bar, ratio);
    const int width = l.pad + l.textWidth + l.gap + bar.Pixels + l.pad;
    const int margin = qRound(10 * ratio);
    return QRect(size.width() - margin - width, margin, width, l.height);
}

void drawScaleBar(QImage& picture, const TScaleBar& bar, qreal ratio) {
    const Layout l = layoutOf(bar, ratio);
    const QRect box = scaleBarBox(bar, picture.size(), ratio);
    QPainter p(&picture);
    p.fillRect(box, Qt::white);
    p.setFont(barFont(ratio));
    p.setPen(Qt::black);
    p.drawText(QRect(box.left() + l.pad, box.top(), l.textWidth, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, bar.Text);
    // Exactly bar.Pixels columns, the length the text states.
    const int x = box.left() + l.pad + l.textWidth + l.gap;
    const int y = box.top() + (box.height() - l.thickness) / 2;
    p.fillRect(QRect(x, y, bar.Pixels, l.thickness), Qt::black);
    // End ticks, inside the bar's columns.
    const int tick = std::max(1, qRound(ratio));
    const int tickHeight = box.height() - 2 * l.pad;
    p.fillRect(QRect(x, box.top() + l.pad, tick, tickHeight), Qt::black);
    p.fillRect(QRect(x + bar.Pixels - tick, box.top() + l.pad, tick, tickHeight), Qt::black);
}

// The missing background leaves the picture visible around the box. The overlay stays hidden until
// showBar has something to paint.
TScaleBarOverlay::TScaleBarOverlay(QWidget* picture) : QWidget(picture) {
    setObjectName(QStringLiteral("ScaleBarOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void TScaleBarOverlay::showBar(const std::optional<TScaleBar>& bar, const QString& reason,
                               QSize size, qreal ratio) {
    // paintEvent divides by the ratio, so it must not be 0.
    FRatio = ratio > 0 ? ratio : 1;
    if (bar) {
        const QRect box = scaleBarBox(*bar, size, FRatio);
        // The bar is drawn by the same function that draws it into a picture, on a transparent
        // sheet of the full size, and then cut out. That way the overlay matches a bar drawn into
        // the picture at the same size and ratio.
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        drawScaleBar(whole, *bar, FRatio);
        FBox = whole.copy(box);
        FAt = box.topLeft();
    } else {
        const QFont font = barFont(FRatio);
        const QFontMetrics fm(font);
        const int pad = qRound(6 * FRatio);
        FBox = QImage(fm.horizontalAdvance(reason) + 2 * pad, fm.height() + 2 * pad,
                      QImage::Format_ARGB32_Premultiplied);
        FBox.fill(Qt::white);
        QPainter p(&FBox);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(FBox.rect(), Qt::AlignCenter, reason);
        p.end();
        FAt = QPoint(size.width() - qRound(10 * FRatio) - FBox.width(), qRound(10 * FRatio));
    }
    // The size is taken from the parent at this moment; after the parent is resized the overlay
    // fits again only with the next call.
    setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
}

void TScaleBarOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The ratio is set on a copy, and the position is divided by it, because the painter counts in
    // logical units. At ratio 2 the device position (800,20) becomes (400,10), and each box pixel
    // covers one device pixel.
    QImage box = FBox;
    box.setDevicePixelRatio(FRatio);
    p.drawImage(QPointF(FAt) / FRatio, box);
}
