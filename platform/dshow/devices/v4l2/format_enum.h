// A camera's formats from the driver's format, frame-size and frame-interval
// enumerations, in the driver's order, each paired with its V4L2 pixel format.
#pragma once

#include "platform/dshow/devices/v4l2/pixel_formats.h"
#include "platform/dshow/devices/v4l2/v4l2_io.h"

#include <utility>
#include <vector>

namespace devices::v4l2 {

struct Mode {
    FrameFormat format;
    const PixelFormatEntry* entry = nullptr; // the format the driver streams
    bool emulated = false; // format is RGB24 made from entry's frames in the back end
};

// The largest frame side a mode may have; larger sizes, 0 x 0 and sizes beyond int
// from a driver are left out.
inline constexpr int kMaxFrameSide = 16384;

// Every format of the open capture node whose pixel format the table knows.
// Formats the graph has no subtype for are left out (and logged once per call).
std::vector<Mode> enumerateModes(V4l2Io& io, int fd);

// The sizes offered for a step-wise or continuous range: the common camera sizes
// that lie on the range's grid, then the largest size, at most a dozen in all, in
// ascending order; the smallest and largest when no common size fits.
std::vector<std::pair<int, int>> stepwiseSizes(int minWidth, int maxWidth, int stepWidth,
                                               int minHeight, int maxHeight, int stepHeight);

// numerator/denominator seconds in 100 ns units (rounded); 0 for a zero denominator.
REFERENCE_TIME intervalFromFraction(std::uint32_t numerator, std::uint32_t denominator);

} // namespace devices::v4l2
