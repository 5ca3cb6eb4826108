// The scale bar of the measurement view (key B): a bar of a round length (1, 2 or
// 5 x 10^n mm, the longest that is at most a fifth of the picture's width) with its
// length beside it, black on a white box in the top right corner, so it reads on a
// light and on a dark picture. Shown over the picture; burned in by Enter.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

struct TScaleBar {
    double Mm = 0;
    int Pixels = 0; // the bar's drawn length
    QString Text;   // "0.1 mm"
};

// The bar for `mmPerPixel` on a picture `pictureWidth` pixels wide; none without a
// usable scale.
std::optional<TScaleBar> scaleBarFor(double mmPerPixel, int pictureWidth);
// 1, 2 or 5 x 10^n: the largest at most `maxMm`.
double roundBarLength(double maxMm);
// The bar's box on a picture of `size` (top right corner); sizes grow with `ratio`.
QRect scaleBarBox(const TScaleBar& bar, QSize size, qreal ratio);
// Draws the bar into `picture` at scaleBarBox.
void drawScaleBar(QImage& picture, const TScaleBar& bar, qreal ratio);

// The bar (or why there is none) over the picture, as a child of the picture's
// widget; mouse clicks go through it to the picture.
class TScaleBarOverlay : public QWidget {
public:
    explicit TScaleBarOverlay(QWidget* picture);
    // Shows `bar` on a picture of `size` device pixels, or `reason` in its place.
    void showBar(const std::optional<TScaleBar>& bar, const QString& reason, QSize size,
                 qreal ratio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FBox; // in device pixels
    QPoint FAt;  // in device pixels
    qreal FRatio = 1;
};
