// The measurements of one picture: drawing their lines and numbers, keeping the
// pixels each one covered, and the burned-in list of their lengths.
#include "MeasurementList.h"

#include "LocaleFormat.h"

#include "platform/vcl/canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Marks are circles 10 pixels across; their outline and the line's end stay inside.
constexpr int kMarkReach = 7;

// Both numberBox and drawNumbers take their font from here, so the measured box always fits the
// drawn digits. The size follows the screen ratio, 13 pixels at 1 and 20 at 1.5, and never drops
// to 0, which QFont does not accept.
QFont numberFont(const TCanvas* canvas, qreal ratio) {
    QFont f(canvas->Font.Name);
    f.setPixelSize(std::max(1, qRound(13 * ratio)));
    f.setBold(true);
    return f;
}

// The two points may lie in any order, so the corners are sorted first. A line from (10,20) to
// (50,5) gives corners (3,-2) and (57,27); parts outside the picture are cut off in touched().
QRect lineBox(const TJournalMeasurement& m) {
    return QRect(QPoint(std::min(m.First.X, m.Second.X), std::min(m.First.Y, m.Second.Y)),
                 QPoint(std::max(m.First.X, m.Second.X), std::max(m.First.Y, m.Second.Y)))
        .adjusted(-kMarkReach, -kMarkReach, kMarkReach, kMarkReach);
}

// Source mode replaces the pixels, alpha included, where the default mode would blend them over
// the drawing that is to vanish. The painter works on the image behind the canvas's back, hence
// the call to Changed() once it has ended.
void putBack(TCanvas* canvas, const QRect& rect, const QImage& pixels) {
    QPainter p(&canvas->Image());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(rect.topLeft(), pixels);
    p.end();
    canvas->Changed();
}

} // namespace

// Only the pen colour is set here, and it stays red afterwards. The marks come after the line so
// that they lie over its ends. Their radius of 5 is tied to kMarkReach: a larger mark would leave
// remains after undo.
void drawMeasurementLine(TCanvas* canvas, const TJournalMeasurement& m) {
    canvas->Pen.Color = clRed;
    canvas->MoveTo(m.First.X, m.First.Y);
    canvas->LineTo(m.Second.X, m.Second.Y);
    for (const TPoint p : {m.First, m.Second})
        canvas->Ellipse(p.X - 5, p.Y - 5, p.X + 5, p.Y + 5);
}

// With ratio 1, points (100,100) and (200,100) and a box of 12 x 16, half the diagonal is 10 and
// the reach is 7 + 10 + 1 = 18. The centre falls on x = 82 and the box starts at 76. Half the
// diagonal clears the mark whatever the line's direction.
QRect numberBox(const TJournalMeasurement& m, int number, const TCanvas* canvas, qreal ratio,
                QSize size) {
    const QFontMetrics fm(numberFont(canvas, ratio));
    const int pad = std::max(1, qRound(2 * ratio));
    const int w = fm.horizontalAdvance(QString::number(number)) + 2 * pad;
    const int h = fm.height();
    // Behind the first point, looking back along the line, clear of its mark.
    double dx = m.Second.X - m.First.X, dy = m.Second.Y - m.First.Y;
    const double len = std::hypot(dx, dy);
    // Both points on the same pixel give no direction and would divide by zero; the number then
    // goes to the left of the mark.
    if (len < 1) {
        dx = 1;
        dy = 0;
    } else {
        dx /= len;
        dy /= len;
    }
    const double reach = kMarkReach * ratio + std::hypot(w, h) / 2 + 1;
    const int cx = qRound(m.First.X - dx * reach), cy = qRound(m.First.Y - dy * reach);
    QRect box(cx - w / 2, cy - h / 2, w, h);
    // Near an edge the box is pushed back inside, even if it then covers the mark. The inner max
    // keeps the upper limit from going below 0 when the picture is smaller than the box, as
    // std::clamp needs ordered limits.
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, size.width() - w)));
    box.moveTop(std::clamp(box.top(), 0, std::max(0, size.height() - h)));
    return box;
}

// This must name every pixel that drawMeasurementLine and drawNumbers change for this entry, with
// the same ratio, or undo leaves traces. Index 0 gives one rectangle, index 1 three, later ones
// two. Clipping can leave a rectangle empty, which the callers skip.
std::vector<QRect> TMeasurementList::touched(int index, const TCanvas* canvas, qreal ratio) const {
    const QSize size = canvas->Image().size();
    std::vector<QRect> rects{lineBox(FEntries[index].M)};
    if (index >= 1)
        rects.push_back(numberBox(FEntries[index].M, index + 1, canvas, ratio, size));
    if (index == 1) // the first line gets its number with the second
        rects.push_back(numberBox(FEntries[0].M, 1, canvas, ratio, size));
    const QRect picture(QPoint(0, 0), size);
    for (QRect& r : rects)
        r = r.intersected(picture);
    return rects;
}

void TMeasurementList::drawNumbers(int index, TCanvas* canvas, qreal ratio) const {
    if (index < 1)
        return;
    QPainter p(&canvas->Image());
    p.setFont(numberFont(canvas, ratio));
    const QSize size = canvas->Image().size();
    // The second measurement draws numbers 1 and 2; a later one, say index 4, draws only its own
    // 5.
    const int first = index == 1 ? 0 : index;
    for (int i = first; i <= index; ++i) {
        const QRect box = numberBox(FEntries[i].M, i + 1, canvas, ratio, size);
        // Black on white reads on a light picture and on a dark one.
        p.fillRect(box, Qt::white);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, QString::number(i + 1));
    }
    p.end();
    canvas->Changed();
}

void TMeasurementList::add(const TJournalMeasurement& m, const QImage& before, TCanvas* canvas,
                           qreal ratio) {
    // The entry goes in first because touched() and drawNumbers() look it up by index. The patches
    // are cut from `before`, since the canvas already shows the line; `before` must have the
    // canvas picture's size and origin.
    FEntries.push_back(Entry{m, {}});
    const int index = count() - 1;
    for (const QRect& r : touched(index, canvas, ratio))
        if (!r.isEmpty())
            FEntries.back().Under.push_back(Patch{r, before.copy(r)});
    drawNumbers(index, canvas, ratio);
}

// Whatever was drawn inside the patches since the measurement was added is overwritten too, so
// this restores exactly only when undone from the newest back. The entry is removed last, as `e`
// refers into the list.
bool TMeasurementList::undo(TCanvas* canvas) {
    if (FEntries.empty())
        return false;
    const Entry& e = FEntries.back();
    for (auto it = e.Under.rbegin(); it != e.Under.rend(); ++it)
        putBack(canvas, it->Rect, it->Pixels);
    FEntries.pop_back();
    return true;
}

void TMeasurementList::redraw(TCanvas* canvas, qreal ratio) {
    // Saving and drawing alternate on purpose: the patches of entry 2 must already contain the
    // lines of entries 0 and 1, or undoing it would wipe them where they cross. The old patches
    // belong to the former picture and are dropped.
    for (int i = 0; i < count(); ++i) {
        Entry& e = FEntries[i];
        e.Under.clear();
        for (const QRect& r : touched(i, canvas, ratio))
            if (!r.isEmpty())
                e.Under.push_back(Patch{r, canvas->Image().copy(r)});
        drawMeasurementLine(canvas, e.M);
        drawNumbers(i, canvas, ratio);
    }
}

// Lines are filled greedily, measured in the font the canvas has now, so the caller sets the font
// before calling. If two items fit the width, three measurements give two lines. An empty list
// gives no lines.
QStringList TMeasurementList::lengthLines(const TCanvas* canvas, int width) const {
    QStringList lines;
    QString line;
    for (int i = 0; i < count(); ++i) {
        const QString item = QStringLiteral("%1: %2 mm")
                                 .arg(i + 1)
                                 .arg(formatFixed(FEntries[i].M.Millimetres, 0, 4));
        const QString longer = line.isEmpty() ? item : line + QStringLiteral("  ") + item;
        // An item that is wider than `width` by itself still gets a line; without the isEmpty()
        // test an empty line would come before it.
        if (!line.isEmpty() && canvas->TextWidth(longer) > width) {
            lines << line;
            line = item;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}
