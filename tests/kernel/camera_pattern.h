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

inline Rgb PatternPixel(int x, int y, int w, int h, std::uint32_t k) {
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

inline std::uint8_t Clamp(double v) {
    return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
}

// One YUYV pair (two pixels, shared chroma) from two RGB pixels.
inline void ToYuyv(Rgb a, Rgb b, std::uint8_t* out) {
    auto luma = [](Rgb p) { return 16 + (65.481 * p.r + 128.553 * p.g + 24.966 * p.b) / 255; };
    const double r = (a.r + b.r) / 2.0, g = (a.g + b.g) / 2.0, bl = (a.b + b.b) / 2.0;
    out[0] = Clamp(luma(a));
    out[1] = Clamp(128 + (-37.797 * r - 74.203 * g + 112.0 * bl) / 255);
    out[2] = Clamp(luma(b));
    out[3] = Clamp(128 + (112.0 * r - 93.786 * g - 18.214 * bl) / 255);
}

} // namespace kcam
