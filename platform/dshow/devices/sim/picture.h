// Writing a synthetic picture into a camera format's own layout: RGB24/RGB32
// as bottom-up BGR DIBs, YUY2 top-down, MJPG through libjpeg, our DV stand-in,
// and opaque bytes for formats nothing decodes.
#pragma once

#include "platform/dshow/devices/device.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devices {

// A top-down RGB picture, 3 bytes a pixel, R first.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Writes picture (the format's size) into out in the format's layout; the bytes
// written, 0 when the buffer is too small. Formats without a known layout get
// deterministic opaque bytes of about a compressed frame's size.
std::size_t writePicture(const RgbPicture& picture, const FrameFormat& format, std::uint8_t* out,
                         std::size_t capacity);

// The same for a grey picture (top-down, 1 byte a pixel) seen through a tint: each
// grey level g becomes (lutR[g], lutG[g], lutB[g]). RGB24 and YUY2 are written
// straight from the grey plane (the per-frame path of the simulated microscope).
std::size_t writeGreyPicture(const std::uint8_t* grey, int width, int height,
                             const std::uint8_t* lutR, const std::uint8_t* lutG,
                             const std::uint8_t* lutB, const FrameFormat& format, std::uint8_t* out,
                             std::size_t capacity);

// Encodes top-down RGB as baseline JPEG into out; the bytes written, 0 on failure.
std::size_t encodeJpeg(const std::uint8_t* rgb, int width, int height, int quality,
                       std::uint8_t* out, std::size_t capacity);

// Colour bars whose first pixels in the top row are pure red, green, blue, white
// and black; a moving marker column at `phase` (0..1) makes frames differ.
RgbPicture testPattern(int width, int height, double phase);

} // namespace devices
