// Plain separable B-spline resampling: weights per output column and row in
// doubles, a float intermediate picture, no vector code.
#include "bench/imaging/naive_bspline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imagingbench {
namespace {

// Resamples a picture in two passes, first across each source row and then down each column of the
// result. For both axes a list of weighted source positions is worked out beforehand from the
// cubic kernel, which is 2/3 at its centre and reaches zero at distance 2. The first pass leaves
// unrounded floats for the second, so rounding to bytes happens once, at the end.
double bspline(double x) {
    x = std::fabs(x);
    if (x < 1.0)
        return x * x * x / 2.0 - x * x + 2.0 / 3.0;
    if (x < 2.0)
        return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
    return 0.0;
}

struct Tap {
    int index;
    double weight;
};

// Both sizes must be positive. Enlarging 640 to 1024 gives scale 1.6 and width 2; output 0 has its
// centre at 0.5 / 1.6 - 0.5 = -0.1875 and takes j = -2 to 1.
std::vector<std::vector<Tap>> taps(int srcSize, int dstSize) {
    std::vector<std::vector<Tap>> all(dstSize);
    const double scale = static_cast<double>(dstSize) / srcSize;
    // When shrinking, the kernel is widened so that every source pixel contributes: at scale 0.5
    // it reaches 4 pixels to each side instead of 2.
    const double stretch = std::min(scale, 1.0);
    const double width = 2.0 / stretch;
    for (int i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) / scale - 0.5;
        double sum = 0.0;
        for (int j = static_cast<int>(std::ceil(centre - width));
             j <= static_cast<int>(std::floor(centre + width)); ++j) {
            const double w = bspline((centre - j) * stretch);
            if (w == 0.0)
                continue;
            // Positions past the edge repeat the edge pixel. In the 640 to 1024 case -2, -1 and 0
            // all become index 0, kept as separate taps whose weights add up.
            all[i].push_back({std::clamp(j, 0, srcSize - 1), w});
            sum += w;
        }
        // Makes the weights add up to 1, so flat areas keep their brightness; at scale 0.5 the raw
        // sum is about 2.
        for (Tap& t : all[i])
            t.weight /= sum;
    }
    return all;
}

} // namespace

void naiveBsplineStretch(const QImage& source, int width, int height, QImage& target) {
    const int srcWidth = source.width();
    const int srcHeight = source.height();
    const auto columns = taps(srcWidth, width);
    const auto rows = taps(srcHeight, height);

    // Already at the target width but still at the source height.
    std::vector<float> inter(static_cast<size_t>(srcHeight) * width * 3);
    for (int y = 0; y < srcHeight; ++y) {
        const uchar* line = source.constScanLine(y);
        float* out = &inter[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0.0;
                for (const Tap& t : columns[x])
                    sum += t.weight * line[t.index * 3 + ch];
                out[x * 3 + ch] = static_cast<float>(sum);
            }
    }

    // A target that fits is written in place, so repeated calls do not allocate it again.
    if (target.size() != QSize(width, height) || target.format() != QImage::Format_RGB32)
        target = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int rgb[3];
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0.0;
                for (const Tap& t : rows[y])
                    sum += t.weight * inter[(static_cast<size_t>(t.index) * width + x) * 3 + ch];
                rgb[ch] = static_cast<int>(std::clamp(std::lround(sum), 0L, 255L));
            }
            line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
}

} // namespace imagingbench
