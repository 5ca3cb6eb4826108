// RGB24 for cameras that do not deliver it: after the driver's own formats, one
// RGB24 mode per frame size that has none, streamed in the size's cheapest native
// format and converted once per frame into the bottom-up BGR sample.
#pragma once

#include "platform/dshow/devices/v4l2/format_enum.h"

#include <QString>

namespace devices::v4l2 {

// How dear it is to make RGB24 from the format at a size (lower is cheaper and
// closer to the camera's picture), or -1 when the back end cannot convert it.
int rgbConversionCost(const PixelFormatEntry& entry, int width, int height);

// Appends, in the order the sizes first appear, one emulated RGB24 mode for every
// size that no native RGB24 mode has, fed by its cheapest convertible format (the
// feed is logged at debug level with `device`).
void addEmulatedModes(std::vector<Mode>* modes, const QString& device);

// Converts one driver frame of `used` bytes in entry's format into the RGB24 DIB of
// the frame's size at dst; the bytes written, or 0 when the frame is short, damaged
// (a decoder warning) or dst too small: such a frame is dropped, never shown.
std::size_t convertToRgb24(const PixelFormatEntry& entry, const DriverFrame& frame,
                           const std::uint8_t* src, std::size_t used, std::uint8_t* dst,
                           std::size_t capacity);

} // namespace devices::v4l2
