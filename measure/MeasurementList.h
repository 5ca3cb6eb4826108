// The completed measurements of one picture, in the order they were made: each with
// the pixels it covered, so Backspace takes the last one back and leaves the picture
// exactly as it was before it; from two on, each line carries its number.
#pragma once

#include "MeasureJournal.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

class TCanvas;

class TMeasurementList {
public:
    int count() const { return static_cast<int>(FEntries.size()); }
    bool empty() const { return FEntries.empty(); }
    const TJournalMeasurement& at(int i) const { return FEntries[i].M; }
    TJournalMeasurement& at(int i) { return FEntries[i].M; }
    const TJournalMeasurement& last() const { return FEntries.back().M; }

    // Keeps a measurement whose line and marks are already on `canvas`; `before` is
    // the picture as it was before its first mark. From the second measurement on the
    // numbers go beside the lines (both numbers with the second). `ratio` is the
    // screen's device pixel ratio: the numbers grow with it.
    void add(const TJournalMeasurement& m, const QImage& before, TCanvas* canvas, qreal ratio);
    // Takes the last measurement back, restoring the pixels under it. False when
    // there is none.
    bool undo(TCanvas* canvas);
    // Draws every measurement again on a rebuilt picture, as it was drawn the first
    // time (line, marks, numbers), so that undo still restores exactly.
    void redraw(TCanvas* canvas, qreal ratio);
    void clear() { FEntries.clear(); }

    // The lengths as burned in: "1: 0.5000 mm  2: 0.3120 mm ...", split into lines no
    // wider than `width` pixels in the canvas's font.
    QStringList lengthLines(const TCanvas* canvas, int width) const;

private:
    struct Patch {
        QRect Rect;
        QImage Pixels;
    };
    struct Entry {
        TJournalMeasurement M;
        std::vector<Patch> Under; // restored in reverse order
    };
    // The rectangles a measurement's drawing touches, number boxes included.
    std::vector<QRect> touched(int index, const TCanvas* canvas, qreal ratio) const;
    void drawNumbers(int index, TCanvas* canvas, qreal ratio) const;
    std::vector<Entry> FEntries;
};

// Draws the line and both marks of a measurement (red line, red-outlined white marks).
void drawMeasurementLine(TCanvas* canvas, const TJournalMeasurement& m);
// The box of a measurement's number beside the start of its line, away from the
// line, inside a picture of `size`.
QRect numberBox(const TJournalMeasurement& m, int number, const TCanvas* canvas, qreal ratio,
                QSize size);
