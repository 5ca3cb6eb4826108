// The camera YUV layouts besides YUY2 (UYVY, NV12, I420) to bottom-up BGR DIBs,
// for cameras whose back end hands out RGB24 instead of the driver's format.
// BT.601 studio range, the same arithmetic as the plain YUY2 kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dshow::pixels {

// Packed 4:2:2 in U,Y0,V,Y1 order; width even. srcStep: bytes from one row to the next.
void uyvyToBgr(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
               std::uint8_t* dstBottomUp, int dstBytesPerPixel);

// 4:2:0 with a full-size Y plane and a half-size chroma plane of interleaved U,V
// (NV12); width and height even.
void nv12ToBgr(const std::uint8_t* luma, std::ptrdiff_t lumaStep, const std::uint8_t* chroma,
               std::ptrdiff_t chromaStep, int width, int height, std::uint8_t* dstBottomUp,
               int dstBytesPerPixel);

// 4:2:0 with separate half-size U and V planes (I420, V4L2's YU12); width and height even.
void i420ToBgr(const std::uint8_t* luma, std::ptrdiff_t lumaStep, const std::uint8_t* u,
               const std::uint8_t* v, std::ptrdiff_t chromaStep, int width, int height,
               std::uint8_t* dstBottomUp, int dstBytesPerPixel);

} // namespace dshow::pixels
