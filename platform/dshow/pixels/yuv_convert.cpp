// Plain per-pixel YUV to BGR: these layouts come from few cameras, so one clear
// loop each is enough; YUY2, the common one, has its vector kernels.
#include "platform/dshow/pixels/yuv_convert.h"

namespace dshow::pixels {

namespace {

// Converts three YUV layouts, packed and planar, into bottom-up BGR rows. The three converters
// differ just in where they find luma and chroma. Each walks a row in pixel pairs, builds one
// Chroma per pair and passes it to put for both pixels, so the chroma multiplications run once per
// pair. Out-of-range results are clamped to a byte at the very end, after the shift.
inline std::uint8_t clamp(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Chroma terms of one U,V pair in 16.16 fixed point (1.596, 0.391, 0.813, 2.018).
struct Chroma {
    int r, g, b;
    // The added 32768 is half a unit in 16.16, so the later shift by 16 rounds to nearest. It sits
    // here so that put need not add it; neutral chroma (128, 128) leaves just this half in r, g
    // and b.
    Chroma(int u, int v)
        : r((v - 128) * 104597 + 32768), g(-(u - 128) * 25675 - (v - 128) * 53279 + 32768),
          b((u - 128) * 132201 + 32768) {}
};

inline void put(std::uint8_t* d, int y, const Chroma& c, int bpp) {
    // With neutral chroma, Y = 235 gives 219 * 76309 + 32768 = 16744439, and >> 16 makes it 255; Y
    // = 16 gives 0.
    const int yy = (y - 16) * 76309; // 1.164 (Y - 16)
    d[0] = clamp((yy + c.b) >> 16);
    d[1] = clamp((yy + c.g) >> 16);
    d[2] = clamp((yy + c.r) >> 16);
    if (bpp == 4)
        d[3] = 0;
}

inline std::size_t stride(int width, int bpp) {
    // Rounds up to a multiple of four: 5 pixels of 3 bytes take 15, padded to 16.
    return (std::size_t(width) * std::size_t(bpp) + 3) & ~std::size_t(3);
}

inline std::uint8_t* bottomUpRow(std::uint8_t* dst, int width, int height, int row, int bpp) {
    // Source row 0 lands in the last row of dst.
    return dst + std::size_t(height - 1 - row) * stride(width, bpp);
}

} // namespace

void uyvyToBgr(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
               std::uint8_t* dst, int bpp) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStep;
        std::uint8_t* d = bottomUpRow(dst, width, height, row, bpp);
        for (int x = 0; x + 1 < width; x += 2, s += 4, d += 2 * bpp) {
            // Bytes run U, Y, V, Y.
            const Chroma c(s[0], s[2]);
            put(d, s[1], c, bpp);
            put(d + bpp, s[3], c, bpp);
        }
    }
}

void nv12ToBgr(const std::uint8_t* luma, std::ptrdiff_t lumaStep, const std::uint8_t* chroma,
               std::ptrdiff_t chromaStep, int width, int height, std::uint8_t* dst, int bpp) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* y = luma + row * lumaStep;
        // Two luma rows share a chroma row: rows 4 and 5 both read chroma row 2.
        const std::uint8_t* uv = chroma + (row / 2) * chromaStep;
        std::uint8_t* d = bottomUpRow(dst, width, height, row, bpp);
        for (int x = 0; x + 1 < width; x += 2, y += 2, uv += 2, d += 2 * bpp) {
            const Chroma c(uv[0], uv[1]);
            put(d, y[0], c, bpp);
            put(d + bpp, y[1], c, bpp);
        }
    }
}

void i420ToBgr(const std::uint8_t* luma, std::ptrdiff_t lumaStep, const std::uint8_t* u,
               const std::uint8_t* v, std::ptrdiff_t chromaStep, int width, int height,
               std::uint8_t* dst, int bpp) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* y = luma + row * lumaStep;
        const std::uint8_t* ur = u + (row / 2) * chromaStep;
        const std::uint8_t* vr = v + (row / 2) * chromaStep;
        std::uint8_t* d = bottomUpRow(dst, width, height, row, bpp);
        // U and V have separate planes here, so each pointer moves one byte per pixel pair.
        for (int x = 0; x + 1 < width; x += 2, y += 2, ++ur, ++vr, d += 2 * bpp) {
            const Chroma c(*ur, *vr);
            put(d, y[0], c, bpp);
            put(d + bpp, y[1], c, bpp);
        }
    }
}

} // namespace dshow::pixels
