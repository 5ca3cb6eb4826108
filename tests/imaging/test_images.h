// Pictures the resampler tests start from: seeded noise in any format, and a
// single colour filling a picture of any format.
#pragma once

#include <QColor>
#include <QImage>

#include <random>

namespace imagingtest {

// Noise with every channel independent, the same for the same seed.
inline QImage noiseImage(int width, int height, QImage::Format format, unsigned seed) {
    QImage rgb(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.setPixel(x, y, qRgb(byte(random), byte(random), byte(random)));
    return format == QImage::Format_RGB32 ? rgb : rgb.convertToFormat(format);
}

} // namespace imagingtest
