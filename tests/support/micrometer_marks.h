// Finds the long marks (every tenth division: 0, 10, ... 100) of the simulated
// stage micrometer in a grey picture, wherever the scale lies and at whatever size
// it is shown, so tests can measure between real marks instead of fixed places.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace micrometer {

struct Mark {
    double x = 0; // centre of the mark across it, at row y
    double y = 0; // a row on the mark's upper part, above all shorter marks
};

struct Marks {
    std::vector<Mark> marks; // left to right; 11 when the whole scale is seen
    std::string error;       // why nothing usable was found (empty on success)
    bool ok() const { return error.empty(); }
    // Mean distance of neighbouring long marks (ten divisions), in pixels.
    double spacing() const;
};

// `grey` is width x height bytes with `stride` bytes a row, top row first.
Marks findLongMarks(const std::uint8_t* grey, int width, int height, int stride);

} // namespace micrometer
