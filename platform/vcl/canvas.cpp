// Drawing calls of TCanvas. Copy-mode shapes are painted by QPainter straight on
// the picture; raster pen modes render the shape's coverage first and combine
// pixel by pixel. One-pixel solid lines are plotted exactly (end point left out).
#include "canvas.h"

#include "bitmap.h"
#include "rasterops.h"

#include <QFontMetrics>
#include <QPainter>

#include <functional>
#include <mutex>
#include <unordered_set>

namespace {

std::mutex liveMutex; // guards liveCanvases()
// Built on first use, so a canvas created during static initialisation finds the set ready.
// Callers hold liveMutex while they use the reference.
std::unordered_set<const TCanvas*>& liveCanvases() {
    static std::unordered_set<const TCanvas*> live;
    return live;
}

Qt::PenStyle qtPenStyle(TPenStyle s) {
    switch (s) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    // psSolid and psInsideFrame both end up here, which matches thinSolid() treating them alike.
    default:
        return Qt::SolidLine;
    }
}

Qt::BrushStyle qtBrushStyle(TBrushStyle s) {
    switch (s) {
    case bsClear:
        return Qt::NoBrush;
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::FDiagPattern;
    case bsBDiagonal:
        return Qt::BDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

// Widths of 0 and below count as one pixel. Pens that pass are plotted by raster::thinLine, the
// others go through QPainter.
bool thinSolid(const TPen& pen) {
    return pen.Width <= 1 && (pen.Style == psSolid || pen.Style == psInsideFrame);
}

// Paints with `paint` in `color`: directly for pmCopy, else through coverage.
void paintInMode(QImage& image, QRect bounds, TColor color, TPenMode mode,
                 const std::function<void(QPainter&, const QColor&)>& paint) {
    if (image.isNull())
        return;
    // Copy mode needs no look at the old pixels, so `bounds` is not used and QPainter clips to the
    // picture by itself.
    if (mode == pmCopy) {
        QPainter p(&image);
        paint(p, toQColor(color));
        return;
    }
    // Keeps the coverage picture no larger than the visible part. `bounds` must enclose all that
    // `paint` touches, because anything outside it is lost.
    bounds = bounds.intersected(image.rect());
    if (bounds.isEmpty())
        return;
    QImage coverage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        // The shift lets `paint` keep using picture coordinates: with bounds starting at (10, 20),
        // pixel (12, 25) lands at (2, 5). White is only a marker here, as the real colour goes to
        // applyCoverage. The block ends the painter before the coverage is read.
        QPainter p(&coverage);
        p.translate(-bounds.topLeft());
        paint(p, QColor(Qt::white));
    }
    raster::applyCoverage(image, coverage, bounds.topLeft(), color, mode);
}

} // namespace

// Only stores the reference and does not call the surface, so an owner may create its canvas while
// still being constructed. The surface must outlive the canvas.
TCanvas::TCanvas(CanvasSurface& surface) : surface_(surface) {
    std::lock_guard lock(liveMutex);
    liveCanvases().insert(this);
}

TCanvas::~TCanvas() {
    std::lock_guard lock(liveMutex);
    liveCanvases().erase(this);
}

// The pointer is only looked up, not followed, so a handle whose canvas is gone yields null
// instead of a read of freed memory.
TCanvas* TCanvas::fromHandle(HDC handle) {
    auto* canvas = reinterpret_cast<TCanvas*>(handle);
    std::lock_guard lock(liveMutex);
    return liveCanvases().count(canvas) ? canvas : nullptr;
}

QFont TCanvas::qtFont() const {
    QFont f(Font.Name);
    // Qt accepts only pixel sizes above 0, hence the fallback to 11.
    f.setPixelSize(Font.pixelHeight() > 0 ? Font.pixelHeight() : 11);
    f.setBold(Font.Style.testFlag(fsBold));
    f.setItalic(Font.Style.testFlag(fsItalic));
    f.setUnderline(Font.Style.testFlag(fsUnderline));
    f.setStrikeOut(Font.Style.testFlag(fsStrikeOut));
    return f;
}

void TCanvas::MoveTo(int x, int y) {
    PenPos = Point(x, y);
}

void TCanvas::LineTo(int x, int y) {
    const QPoint a = toQPoint(PenPos), b(x, y);
    // Moves before the test for a clear pen, so an invisible segment still advances the position
    // for the next LineTo. The old position is already kept in `a`.
    PenPos = Point(x, y);
    if (Pen.Style == psClear)
        return;
    QImage& image = Image();
    if (thinSolid(Pen)) {
        raster::thinLine(image, a, b, Pen.Color, Pen.Mode);
    } else {
        const int w = Pen.Width < 1 ? 1 : Pen.Width;
        // Round caps reach half the pen width past the end points; a margin of the full width
        // covers them in the modes that clip to the bounds.
        QRect bounds = QRect(a, b).normalized().adjusted(-w, -w, w, w);
        paintInMode(image, bounds, Pen.Color, Pen.Mode, [&](QPainter& p, const QColor& c) {
            p.setPen(QPen(c, w, qtPenStyle(Pen.Style), Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(a, b);
        });
    }
    Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    QImage& image = Image();
    if (image.isNull())
        return;
    const bool outline = Pen.Style != psClear;
    // Without an outline the fill covers x1..x2-2 and y1..y2-2: it stops one pixel
    // short of where the outline would reach on the right and bottom.
    const QRect inside = outline ? QRect(x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2)
                                 : QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    // With an outline the fill leaves out a one-pixel border: Rectangle(0, 0, 10, 10) fills 1..8
    // in both directions. A thin outline therefore shares no pixel with the fill, which matters in
    // modes that combine with what is already there.
    if (Brush.Style != bsClear && !inside.isEmpty()) {
        paintInMode(image, inside, Brush.Color, Pen.Mode, [&](QPainter& p, const QColor& c) {
            p.fillRect(inside, QBrush(c, qtBrushStyle(Brush.Style)));
        });
    }
    if (outline) {
        if (thinSolid(Pen)) {
            // Handled apart because the four lines below would run forth and back over the same
            // pixels, and a single pixel would get no line at all.
            if (x2 - x1 == 1 || y2 - y1 == 1) {
                // A one-pixel-thin rectangle is all border.
                for (int y = y1; y < y2; ++y)
                    for (int x = x1; x < x2; ++x)
                        raster::plot(image, x, y, ColorToRGB(Pen.Color), Pen.Mode);
            } else {
                // Four lines that together cover every border pixel exactly once.
                raster::thinLine(image, {x1, y1}, {x2 - 1, y1}, Pen.Color, Pen.Mode);
                // Each line starts on the corner that the previous one left out. For (0, 0, 4, 3)
                // they plot 3 + 2 + 3 + 2 = 10 pixels, the whole border; a corner plotted twice
                // would undo itself in an inverting mode.
                raster::thinLine(image, {x2 - 1, y1}, {x2 - 1, y2 - 1}, Pen.Color, Pen.Mode);
                raster::thinLine(image, {x2 - 1, y2 - 1}, {x1, y2 - 1}, Pen.Color, Pen.Mode);
                raster::thinLine(image, {x1, y2 - 1}, {x1, y1}, Pen.Color, Pen.Mode);
            }
        } else {
            // QPainter centres the stroke on the edges of the rectangle, so the size is one less:
            // for x from 0 to 10 the stroke runs along 0 and 9, keeping 10 excluded.
            const QRect r(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
            paintInMode(image, r.adjusted(-Pen.Width, -Pen.Width, Pen.Width, Pen.Width), Pen.Color,
                        Pen.Mode, [&](QPainter& p, const QColor& c) {
                            p.setPen(QPen(c, Pen.Width, qtPenStyle(Pen.Style), Qt::SquareCap,
                                          Qt::MiterJoin));
                            p.drawRect(r);
                        });
        }
    }
    Changed();
}

// Paints straight over the old pixels; unlike Rectangle it takes no notice of Pen.Mode. A
// rectangle with swapped sides is put in order first.
void TCanvas::FillRect(const TRect& r) {
    if (Brush.Style == bsClear || Image().isNull())
        return;
    QPainter p(&Image());
    p.fillRect(toQRect(r).normalized(), QBrush(toQColor(Brush.Color), qtBrushStyle(Brush.Style)));
    // The painter must let go of the picture before Changed() runs, as the owner's handler may
    // read or replace it.
    p.end();
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    QImage& image = Image();
    if (image.isNull())
        return;
    // One less than the given size, as for a wide outline in Rectangle, so that the stroke stays
    // off the excluded right and bottom edges.
    const QRect r(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    const QRect bounds = r.adjusted(-Pen.Width, -Pen.Width, Pen.Width, Pen.Width);
    if (Brush.Style != bsClear) {
        paintInMode(image, bounds, Brush.Color, Pen.Mode, [&](QPainter& p, const QColor& c) {
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(c, qtBrushStyle(Brush.Style)));
            p.drawEllipse(r);
        });
    }
    // Drawn after the fill so that the outline lies on top of it.
    if (Pen.Style != psClear) {
        paintInMode(image, bounds, Pen.Color, Pen.Mode, [&](QPainter& p, const QColor& c) {
            p.setPen(QPen(c, Pen.Width < 1 ? 1 : Pen.Width, qtPenStyle(Pen.Style)));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
        });
    }
    Changed();
}

void TCanvas::TextOut(int x, int y, const QString& text) {
    const QFont font = qtFont();
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text);
    // Set before the test for an empty picture, so text on a surface without pixels still moves
    // the position.
    PenPos = Point(x + w, y);
    if (Image().isNull())
        return;
    QPainter p(&Image());
    // Every brush style but bsClear paints the box, and in the plain brush colour without its
    // pattern.
    if (Brush.Style != bsClear)
        p.fillRect(QRect(x, y, w, fm.height()), toQColor(Brush.Color));
    p.setFont(font);
    p.setPen(toQColor(Font.Color));
    // drawText expects the baseline, so the ascent is added to turn the top edge `y` into it.
    p.drawText(QPoint(x, y + fm.ascent()), text);
    p.end();
    Changed();
}

int TCanvas::TextWidth(const QString& text) const {
    return QFontMetrics(qtFont()).horizontalAdvance(text);
}

// The line height of the font alone; the text, even an empty one, makes no difference.
int TCanvas::TextHeight(const QString& /*text*/) const {
    return QFontMetrics(qtFont()).height();
}

void TCanvas::Draw(int x, int y, const TBitmap* picture) {
    if (!picture || picture->Empty())
        return;
    const QImage& src = picture->Image();
    raster::blit(Image(), QRect(x, y, src.width(), src.height()), src, src.rect());
    Changed();
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap* picture) {
    if (!picture || picture->Empty())
        return;
    const QImage& src = picture->Image();
    // The sides of `dest` set the scale; the source is the whole picture.
    raster::blit(Image(), toQRect(dest), src, src.rect());
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
    if (!canvas)
        return;
    if (canvas == this) {
        // Overlapping copies within one picture read the pixels as they were.
        const QImage before = Image().copy();
        raster::blit(Image(), toQRect(dest), before, toQRect(source));
    } else {
        raster::blit(Image(), toQRect(dest), canvas->Image(), toQRect(source));
    }
    Changed();
}

TColor TCanvas::pixel(int x, int y) const {
    const QImage& image = Image();
    // Also covers an empty picture, whose width and height are 0. Plain colours use only the low
    // 24 bits, so -1 cannot be mistaken for one of them, not even white.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return -1;
    return raster::readPixel(image, x, y);
}

void TCanvas::setPixel(int x, int y, TColor color) {
    QImage& image = Image();
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    // System colours are resolved before the write, so reading the pixel back yields plain RGB and
    // not the system value. Low-precision formats may round it.
    raster::writePixel(image, x, y, ColorToRGB(color));
    Changed();
}
