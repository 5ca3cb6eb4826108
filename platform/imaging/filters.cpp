// The reconstruction filters by number. Each is even, so only |x| matters;
// the box is the one exception and keeps its half-open interval so that an
// output pixel centred exactly between two source pixels takes exactly one.
#include "platform/imaging/filters.h"

#include <cmath>
#include <numbers>

namespace imaging {
namespace {

double boxFilter(double x) {
    return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
}

double triangleFilter(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double hermiteFilter(double x) {
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

double bellFilter(double x) {
    x = std::fabs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5) {
        const double t = x - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

// Cubic B-spline: smooth, never negative, and its integer shifts sum to one.
double splineFilter(double x) {
    x = std::fabs(x);
    if (x < 1.0)
        return 0.5 * x * x * x - x * x + 2.0 / 3.0;
    if (x < 2.0) {
        const double t = 2.0 - x;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double sinc(double x) {
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3Filter(double x) {
    x = std::fabs(x);
    return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Mitchell-Netravali with B = C = 1/3.
double mitchellFilter(double x) {
    constexpr double B = 1.0 / 3.0;
    constexpr double C = 1.0 / 3.0;
    x = std::fabs(x);
    const double x2 = x * x;
    if (x < 1.0)
        return ((12.0 - 9.0 * B - 6.0 * C) * x * x2 + (-18.0 + 12.0 * B + 6.0 * C) * x2 +
                (6.0 - 2.0 * B)) /
               6.0;
    if (x < 2.0)
        return ((-B - 6.0 * C) * x * x2 + (6.0 * B + 30.0 * C) * x2 + (-12.0 * B - 48.0 * C) * x +
                (8.0 * B + 24.0 * C)) /
               6.0;
    return 0.0;
}

constexpr FilterInfo filters[filterCount] = {
    {boxFilter, 0.5},    {triangleFilter, 1.0}, {hermiteFilter, 1.0},  {bellFilter, 1.5},
    {splineFilter, 2.0}, {lanczos3Filter, 3.0}, {mitchellFilter, 2.0},
};

} // namespace

const FilterInfo* filterInfo(int filter) {
    if (filter < 0 || filter >= filterCount)
        return nullptr;
    return &filters[filter];
}

} // namespace imaging
