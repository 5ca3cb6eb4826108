// The picture the fake USB camera sends and the scenario program expects back:
// frame k as RGB (smooth gradients, pure red/green/blue blocks and k's low 8 bits
// as black/white cells), and its YUYV form (BT.601, limited range). Blocks sit on
// 16-pixel boundaries so that JPEG's blocks and YUYV's pixel pairs keep them whole.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kcam {

struct Rgb {
    std::uint8_t r, g, b;
};

inline constexpr int kCounterCells = 8; // bits of the frame number, 16 x 16 each
inline constexpr int kCell = 16;
inline constexpr Rgb kPoison{255, 0, 255}; // the picture of a frame the camera flags as damaged

inline Rgb patternPixel(int x, int y, int w, int h, std::uint32_t k) {
    if (y < kCell && x < kCounterCells * kCell) {
        const std::uint8_t v = ((k >> (x / kCell)) & 1) ? 255 : 0;
        return {v, v, v};
    }
    if (y >= 2 * kCell && y < 4 * kCell && x >= 8 * kCell && x < 14 * kCell) {
        switch ((x - 8 * kCell) / (2 * kCell)) {
        case 0:
            return {255, 0, 0};
        case 1:
            return {0, 255, 0};
        default:
            return {0, 0, 255};
        }
    }
    return {std::uint8_t(x * 255 / (w - 1)), std::uint8_t(y * 255 / (h - 1)),
            std::uint8_t(255 - (x + y) * 255 / (w + h - 2))};
}

inline std::uint8_t clamp(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
}

// One YUYV pair (two pixels, shared chroma) from two RGB pixels, in 16-bit fixed
// point (the camera runs emulated, where floating point is slow).
inline void toYuyv(Rgb a, Rgb b, std::uint8_t* out) {
    auto luma = [](Rgb p) { return 16 + ((16829 * p.r + 33039 * p.g + 6416 * p.b + 32768) >> 16); };
    const int r = a.r + b.r, g = a.g + b.g, bl = a.b + b.b; // sums of two
    out[0] = clamp(luma(a));
    out[1] = clamp(128 + ((-9714 * r - 19070 * g + 28784 * bl + 65536) >> 17));
    out[2] = clamp(luma(b));
    out[3] = clamp(128 + ((28784 * r - 24103 * g - 4681 * bl + 65536) >> 17));
}

} // namespace kcam
