// Fixed-point numbers as the operator's texts show them: printf's "%W.Pf" with the
// decimal separator of the user's locale (QLocale's default).
#pragma once

#include <QString>

// Right-aligned in `width` characters with `decimals` decimals, e.g. width 8 and 4
// decimals give "  0.6510", or "  0,6510" under a comma locale.
QString formatFixed(double value, int width, int decimals);
