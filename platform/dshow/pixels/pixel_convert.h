// Pixel conversions into bottom-up BGR DIBs (24 or 32 bits, rows padded to four
// bytes), for the colour converter and for cameras converted in their back end.
// Sources are described by their first row's address and a signed row step, so
// top-down and bottom-up inputs are the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dshow::pixels {

// YUY2 (BT.601 studio range) to BGR for any width: a source row holds 2 x width
// bytes (an odd width's last pixel has no V byte of its own). Uses AVX2 or SSSE3
// where the processor has them (results within two levels of the plain version).
void yuy2ToBgr(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
               std::uint8_t* dstBottomUp, int dstBytesPerPixel);
// The plain version, the reference for the vector one.
void yuy2ToBgrPlain(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
                    std::uint8_t* dstBottomUp, int dstBytesPerPixel);

// BGR of one depth to another (or the same: a copy that may flip), top row first.
void bgrToBgr(const std::uint8_t* srcTopRow, std::ptrdiff_t srcStep, int srcBytesPerPixel,
              int width, int height, std::uint8_t* dstBottomUp, int dstBytesPerPixel);

// Baseline or progressive JPEG to BGR of the given size; false for a damaged frame
// (any decoder warning: truncated or corrupt data would otherwise be filled with
// grey and shown as whole) or one of another size.
bool jpegToBgr(const std::uint8_t* jpeg, std::size_t length, int width, int height,
               std::uint8_t* dstBottomUp, int dstBytesPerPixel);

} // namespace dshow::pixels
