// Our stand-in for a DV bit stream: fixed 144,000-byte frames holding a small
// YUV picture (luma 360 x 288, chroma 90 x 144), written by the simulated
// camcorder and read by the DV video decoder. Not a real DV codec.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devices::dv {

inline constexpr std::size_t kFrameSize = 144000;
inline constexpr int kLumaWidth = 360;
inline constexpr int kLumaHeight = 288;
inline constexpr int kChromaWidth = 90;
inline constexpr int kChromaHeight = 144;

// Encodes a top-down RGB picture (3 bytes a pixel, R first) of any size into one
// frame. Returns the bytes written (kFrameSize), 0 when out is too small.
std::size_t encode(const std::uint8_t* rgb, int width, int height, std::uint8_t* out,
                   std::size_t capacity);

// Decodes one frame into a bottom-up BGR DIB of outWidth x outHeight (rows padded to
// four bytes). False for a frame that is too short or not ours.
bool decode(const std::uint8_t* frame, std::size_t length, int outWidth, int outHeight,
            std::uint8_t* bgrBottomUp);

} // namespace devices::dv
