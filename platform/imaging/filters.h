// The reconstruction filters Stretch can resample with, by their customary numbers,
// each with the support (half-width in source pixels) it uses when no radius is given.
#pragma once

namespace imaging {

using FilterFunction = double (*)(double x);

struct FilterInfo {
    FilterFunction function;
    double defaultSupport;
};

// Number of filters; valid filter numbers are 0 .. filterCount - 1.
inline constexpr int filterCount = 7;

// The filter of that number, or nullptr for a number outside 0 .. filterCount - 1.
const FilterInfo* filterInfo(int filter);

} // namespace imaging
