// Weight tables of one direction: evaluate the filter at each tap, fold the
// taps beyond an edge onto the edge pixel, normalise, then round to 14-bit
// integers whose sum is exact.
#include "platform/imaging/contributions.h"

#include "platform/imaging/fixedpoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace imaging {
namespace {

// Above this sum of magnitudes the integer accumulators of the kernels could
// overflow; only a degenerate radius with a negative-lobed filter gets there.
constexpr double maxAbsWeightSum = 3.0;
// A single weight must stay inside int16 after scaling by weightOne.
constexpr double maxSingleWeight = 1.9;

struct Taps {
    int first = 0;
    std::vector<double> weights;
};

Taps nearestTap(double centre, int srcSize) {
    const int index = std::clamp(static_cast<int>(std::lround(centre)), 0, srcSize - 1);
    return {index, {1.0}};
}

Taps tapsFor(int output, int srcSize, int dstSize, const FilterInfo& filter, double support) {
    const double scale = static_cast<double>(dstSize) / srcSize;
    const double centre = (output + 0.5) / scale - 0.5;
    // Shrinking widens the filter so that every source pixel is seen.
    const double filterScale = std::min(scale, 1.0);
    const double width = support / filterScale;

    const long lo = static_cast<long>(std::ceil(centre - width));
    const long hi = static_cast<long>(std::floor(centre + width));
    const int firstIndex = static_cast<int>(std::clamp<long>(lo, 0, srcSize - 1));
    const int lastIndex = static_cast<int>(std::clamp<long>(hi, 0, srcSize - 1));

    Taps taps;
    taps.first = firstIndex;
    taps.weights.assign(lastIndex - firstIndex + 1, 0.0);
    for (long j = lo; j <= hi; ++j) {
        const double w = filter.function((centre - j) * filterScale);
        const long index = std::clamp<long>(j, 0, srcSize - 1);
        taps.weights[index - firstIndex] += w;
    }

    // Drop the zero taps at both ends (the support's edges fall on zeros).
    auto& w = taps.weights;
    size_t begin = 0;
    while (begin < w.size() && w[begin] == 0.0)
        ++begin;
    size_t end = w.size();
    while (end > begin && w[end - 1] == 0.0)
        --end;
    w = std::vector<double>(w.begin() + begin, w.begin() + end);
    taps.first += static_cast<int>(begin);

    double sum = 0.0;
    double absSum = 0.0;
    double maxAbs = 0.0;
    for (double v : w) {
        sum += v;
        absSum += std::fabs(v);
        maxAbs = std::max(maxAbs, std::fabs(v));
    }
    // A radius too small to reach any source pixel, or one that cancels the
    // filter's lobes, would divide by (nearly) zero: take the nearest pixel.
    if (w.empty() || !(std::fabs(sum) > 1e-9) || absSum / std::fabs(sum) > maxAbsWeightSum ||
        maxAbs / std::fabs(sum) > maxSingleWeight)
        return nearestTap(centre, srcSize);
    for (double& v : w)
        v /= sum;
    return taps;
}

// Rounds normalised weights to integers summing to exactly weightOne; the
// rounding remainder goes to the largest weight, where it matters least.
std::vector<int> quantise(const std::vector<double>& weights) {
    std::vector<int> q(weights.size());
    int sum = 0;
    size_t largest = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
        q[k] = static_cast<int>(std::lround(weights[k] * fixedpoint::weightOne));
        sum += q[k];
        if (std::fabs(weights[k]) > std::fabs(weights[largest]))
            largest = k;
    }
    q[largest] += fixedpoint::weightOne - sum;
    return q;
}

} // namespace

Contributions computeContributions(int srcSize, int dstSize, const FilterInfo& filter,
                                   double support, int alignment) {
    Contributions c;
    c.first.resize(dstSize);
    c.count.resize(dstSize);

    std::vector<std::vector<int>> all(dstSize);
    for (int i = 0; i < dstSize; ++i) {
        const Taps taps = tapsFor(i, srcSize, dstSize, filter, support);
        std::vector<int> q = quantise(taps.weights);
        // Weights too small for 14 bits vanish; keep the list tight.
        size_t begin = 0;
        while (begin + 1 < q.size() && q[begin] == 0)
            ++begin;
        size_t end = q.size();
        while (end > begin + 1 && q[end - 1] == 0)
            --end;
        c.first[i] = taps.first + static_cast<int>(begin);
        all[i].assign(q.begin() + begin, q.begin() + end);
        c.count[i] = static_cast<int>(all[i].size());
        c.maxCount = std::max(c.maxCount, c.count[i]);
    }

    c.stride = (c.maxCount + alignment - 1) / alignment * alignment;
    c.weights.assign(static_cast<size_t>(dstSize) * c.stride, 0);
    for (int i = 0; i < dstSize; ++i)
        std::copy(all[i].begin(), all[i].end(),
                  c.weights.begin() + static_cast<size_t>(i) * c.stride);
    return c;
}

std::vector<int16_t> pairWeights(const Contributions& c) {
    const size_t outputs = c.first.size();
    const int pairs = c.stride / 2;
    std::vector<int16_t> v(outputs * pairs * 8);
    for (size_t i = 0; i < outputs; ++i) {
        const int16_t* w = &c.weights[i * c.stride];
        int16_t* out = &v[(i * pairs) * 8];
        for (int p = 0; p < pairs; ++p)
            for (int ch = 0; ch < 4; ++ch) {
                out[p * 8 + ch * 2] = w[2 * p];
                out[p * 8 + ch * 2 + 1] = w[2 * p + 1];
            }
    }
    return v;
}

} // namespace imaging
