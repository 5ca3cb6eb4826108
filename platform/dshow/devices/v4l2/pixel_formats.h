// The one table from V4L2 pixel formats to the media subtypes the graph knows,
// with each format's memory layout, and the single copy of a driver buffer into a
// sample in the subtype's own layout (row order and colour order included).
#pragma once

#include "platform/dshow/devices/device.h"

#include <cstddef>
#include <cstdint>

namespace devices::v4l2 {

// How a driver's frame becomes the subtype's layout during the copy.
enum class Layout {
    Packed,        // rows copied as they are (YUY2, UYVY: top-down in both)
    Planar420,     // Y plane then chroma; the driver's line pitch applies to Y
    SemiPlanar420, // Y plane then interleaved UV (NV12)
    FlipRows,      // bottom-up DIB, same byte order (BGR24 and BGRX are already B,G,R)
    FlipRowsSwap,  // bottom-up DIB and R/B exchanged per pixel (RGB24 is R,G,B in memory)
    Whole,         // compressed: the bytes the driver filled, unchanged
};

struct PixelFormatEntry {
    std::uint32_t fourcc; // V4L2_PIX_FMT_*
    GUID subtype;
    int bitCount; // as the DIB header states it (decoded depth for compressed)
    Layout layout;
    const char* name; // for logs
};

// The entry of a V4L2 pixel format, or nullptr when the graph has no subtype for it.
const PixelFormatEntry* findPixelFormat(std::uint32_t fourcc);
// Every entry, in table order (for tests and logs).
const PixelFormatEntry* pixelFormatTable(std::size_t* count);

// A frame's description from the driver (S_FMT's answer).
struct DriverFrame {
    int width = 0;
    int height = 0;
    std::uint32_t bytesPerLine = 0; // 0: tightly packed
};

// Writes one driver frame of `used` bytes into dst as the format's subtype lays it
// out; the bytes written, or 0 when the frame is short or dst too small (the
// frame is then dropped, never sent half-written).
std::size_t copyFrame(const PixelFormatEntry& entry, const DriverFrame& frame,
                      const std::uint8_t* src, std::size_t used, std::uint8_t* dst,
                      std::size_t capacity);

// A FrameFormat for the entry at a size, with default, shortest and longest frame
// intervals (100 ns units).
FrameFormat makeFrameFormat(const PixelFormatEntry& entry, int width, int height,
                            REFERENCE_TIME interval, REFERENCE_TIME minInterval,
                            REFERENCE_TIME maxInterval);

} // namespace devices::v4l2
