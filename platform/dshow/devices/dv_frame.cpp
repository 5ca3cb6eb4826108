// The DV stand-in: a header word, then luma and chroma planes sampled by nearest
// neighbour, padded to the fixed frame size.
#include "platform/dshow/devices/dv_frame.h"

#include <algorithm>
#include <cstring>

namespace devices::dv {

namespace {

// Converts between RGB pictures and a fixed-size frame made of a four-byte mark, a full luma
// plane, two smaller chroma planes and zero padding. encode scales any input size down or up to
// the plane sizes, and decode scales the planes to any output size, both by picking one source
// sample per target pixel. The two must agree on the plane order and on the colour range, as the
// frame records neither.
constexpr std::uint8_t kMagic[4] = {'D', 'V', 'S', 'I'};
constexpr std::size_t kHeader = 4;
constexpr std::size_t kLumaBytes = std::size_t(kLumaWidth) * kLumaHeight;
constexpr std::size_t kChromaBytes = std::size_t(kChromaWidth) * kChromaHeight;
// The planes take 103680 + 2 * 12960 bytes, 129604 with the header, leaving 14396 bytes of the
// frame. Larger planes would stop the build here.
static_assert(kHeader + kLumaBytes + 2 * kChromaBytes <= kFrameSize);

std::uint8_t clamp255(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

std::size_t encode(const std::uint8_t* rgb, int width, int height, std::uint8_t* out,
                   std::size_t capacity) {
    if (capacity < kFrameSize || width <= 0 || height <= 0)
        return 0;
    std::memcpy(out, kMagic, kHeader);
    std::uint8_t* y = out + kHeader;
    std::uint8_t* u = y + kLumaBytes;
    std::uint8_t* v = u + kChromaBytes;
    for (int row = 0; row < kLumaHeight; ++row) {
        // Integer division rounds down, so the source row stays below height: with height 480, the
        // last row 287 reads row 478.
        const std::uint8_t* src = rgb + std::size_t(row * height / kLumaHeight) * width * 3;
        for (int col = 0; col < kLumaWidth; ++col) {
            const std::uint8_t* p = src + std::size_t(col * width / kLumaWidth) * 3;
            // Luma uses the range 16 to 235: black gives 128 / 256 + 16 = 16, white 56228 / 256 +
            // 16 = 235.
            y[row * kLumaWidth + col] =
                clamp255((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16);
        }
    }
    for (int row = 0; row < kChromaHeight; ++row) {
        const std::uint8_t* src = rgb + std::size_t(row * height / kChromaHeight) * width * 3;
        for (int col = 0; col < kChromaWidth; ++col) {
            const std::uint8_t* p = src + std::size_t(col * width / kChromaWidth) * 3;
            // The weights of each chroma sum to zero, so any grey gives 128; pure blue gives U =
            // 28688 / 256 + 128 = 240.
            u[row * kChromaWidth + col] =
                clamp255((-38 * p[0] - 74 * p[1] + 112 * p[2] + 128) / 256 + 128);
            v[row * kChromaWidth + col] =
                clamp255((112 * p[0] - 94 * p[1] - 18 * p[2] + 128) / 256 + 128);
        }
    }
    const std::size_t used = kHeader + kLumaBytes + 2 * kChromaBytes;
    std::memset(out + used, 0, kFrameSize - used); // the audio part: silence
    return kFrameSize;
}

bool decode(const std::uint8_t* frame, std::size_t length, int outWidth, int outHeight,
            std::uint8_t* bgrBottomUp) {
    // The length is tested before the mark, so a short frame is never read.
    if (length < kFrameSize || std::memcmp(frame, kMagic, kHeader) != 0 || outWidth <= 0 ||
        outHeight <= 0)
        return false;
    const std::uint8_t* y = frame + kHeader;
    const std::uint8_t* u = y + kLumaBytes;
    const std::uint8_t* v = u + kChromaBytes;
    const std::size_t stride = (std::size_t(outWidth) * 3 + 3) & ~std::size_t(3);
    for (int row = 0; row < outHeight; ++row) {
        // Output rows are stored bottom-up: picture row 0 goes to the last row in memory.
        std::uint8_t* dst = bgrBottomUp + std::size_t(outHeight - 1 - row) * stride;
        const int ly = row * kLumaHeight / outHeight;
        const int cy = row * kChromaHeight / outHeight;
        for (int col = 0; col < outWidth; ++col) {
            // Undoes the luma offset and scale: Y = 235 with neutral chroma gives (298 * 219 +
            // 128) >> 8 = 255. Other mixes can leave 0 to 255, hence the clamps.
            const int c = 298 * (y[ly * kLumaWidth + col * kLumaWidth / outWidth] - 16);
            const int ci = cy * kChromaWidth + col * kChromaWidth / outWidth;
            const int d = u[ci] - 128;
            const int e = v[ci] - 128;
            dst[col * 3 + 0] = clamp255((c + 516 * d + 128) >> 8);
            dst[col * 3 + 1] = clamp255((c - 100 * d - 208 * e + 128) >> 8);
            dst[col * 3 + 2] = clamp255((c + 409 * e + 128) >> 8);
        }
        // Clears the padding bytes, which the pixel loop does not write: width 5 has 15 bytes of
        // pixels and 1 of padding.
        std::memset(dst + outWidth * 3, 0, stride - std::size_t(outWidth) * 3);
    }
    return true;
}

} // namespace devices::dv
