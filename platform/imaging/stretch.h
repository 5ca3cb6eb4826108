// Stretch: resamples a picture to a new size with a separable reconstruction
// filter (rows first, then columns). The measurement view and the screen-size
// save use it with the cubic B-spline at its own support.
#pragma once

#include <QImage>

// Filter numbers as Stretch takes them.
enum TStretchFilter : int {
    sfBox = 0,
    sfTriangle = 1,
    sfHermite = 2,
    sfBell = 3,
    sfSpline = 4, // cubic B-spline, support 2.0
    sfLanczos3 = 5,
    sfMitchell = 6,
};

// Resamples Source to NewWidth x NewHeight into Target, which becomes a
// QImage::Format_RGB32 picture of exactly that size. Radius is the support
// of the filter in source pixels (stretched when shrinking); 0, a negative
// value or one beyond the filter's own support selects that own support.
// Any source format is accepted.
//
// Returns false and leaves Target untouched when Source is empty, a size is
// not positive, Filter is not one of the numbers above, or memory runs out.
// Target may be Source itself. Runs on the calling thread; safe to call from
// several threads on different pictures.
bool Stretch(int NewWidth, int NewHeight, int Filter, double Radius, const QImage& Source,
             QImage& Target);
