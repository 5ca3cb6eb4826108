// Points and rectangles as the toolkit's callers write them: a rectangle runs
// from (Left, Top) to (Right, Bottom) with the right column and bottom row
// excluded.
#pragma once

#include <QPoint>
#include <QRect>

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int x, int y) {
    return TPoint{x, y};
}
inline TRect Rect(int left, int top, int right, int bottom) {
    return TRect{left, top, right, bottom};
}

// The same area as a Qt rectangle; widths and heights may come out negative
// (a mirrored copy), which only the copying routines accept.
inline QRect toQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}
inline QPoint toQPoint(const TPoint& p) {
    return QPoint(p.X, p.Y);
}
