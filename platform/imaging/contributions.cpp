// Weight tables of one direction: evaluate the filter at each tap, fold the
// taps beyond an edge onto the edge pixel, normalise, then round to 14-bit
// integers whose sum is exact.
#include "platform/imaging/contributions.h"

#include "platform/imaging/fixedpoint.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace imaging {
namespace {

// Above this sum of magnitudes the integer accumulators of the kernels could
// overflow; only a degenerate radius with a negative-lobed filter gets there.
constexpr double maxAbsWeightSum = 3.0;
// A single weight must stay inside int16 after scaling by weightOne.
constexpr double maxSingleWeight = 1.9;

// Normalised weights of one output; the storage is reused from output to
// output, as a table is built for every call and holds thousands of outputs.
struct Taps {
    int first = 0;
    std::vector<double> weights;
    // The window lies wholly inside the source: no tap was folded onto an
    // edge and the filter was used as it is.
    bool interior = false;
};

void nearestTap(double centre, int srcSize, Taps& taps) {
    taps.first = std::clamp(static_cast<int>(std::floor(centre + 0.5)), 0, srcSize - 1);
    taps.weights.assign(1, 1.0);
    taps.interior = false;
}

double filterWidth(int srcSize, int dstSize, double support) {
    const double scale = static_cast<double>(dstSize) / srcSize;
    // Shrinking widens the filter so that every source pixel is seen.
    return support / std::min(scale, 1.0);
}

void tapsFor(int output, int srcSize, int dstSize, const FilterInfo& filter, double support,
             Taps& taps) {
    const double scale = static_cast<double>(dstSize) / srcSize;
    const double centre = (output + 0.5) / scale - 0.5;
    const double filterScale = std::min(scale, 1.0);
    const double width = support / filterScale;

    const long lo = static_cast<long>(std::ceil(centre - width));
    const long hi = static_cast<long>(std::floor(centre + width));
    const int firstIndex = static_cast<int>(std::clamp<long>(lo, 0, srcSize - 1));
    const int lastIndex = static_cast<int>(std::clamp<long>(hi, 0, srcSize - 1));

    auto& w = taps.weights;
    taps.first = firstIndex;
    taps.interior = lo >= 0 && hi <= srcSize - 1;
    w.assign(lastIndex - firstIndex + 1, 0.0);
    for (long j = lo; j <= hi; ++j) {
        const double v = filter.function((centre - j) * filterScale);
        const long index = std::clamp<long>(j, 0, srcSize - 1);
        w[index - firstIndex] += v;
    }

    // Drop the zero taps at both ends (the support's edges fall on zeros).
    size_t end = w.size();
    while (end > 0 && w[end - 1] == 0.0)
        --end;
    w.resize(end);
    size_t begin = 0;
    while (begin < w.size() && w[begin] == 0.0)
        ++begin;
    w.erase(w.begin(), w.begin() + begin);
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
        maxAbs / std::fabs(sum) > maxSingleWeight) {
        nearestTap(centre, srcSize, taps);
        return;
    }
    for (double& v : w)
        v /= sum;
}

// Rounds normalised weights to integers summing to exactly weightOne; the
// rounding remainder goes to the largest weight, where it matters least.
void quantise(const std::vector<double>& weights, std::vector<int>& q) {
    q.resize(weights.size());
    int sum = 0;
    size_t largest = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
        q[k] = static_cast<int>(std::floor(weights[k] * fixedpoint::weightOne + 0.5));
        sum += q[k];
        if (std::fabs(weights[k]) > std::fabs(weights[largest]))
            largest = k;
    }
    q[largest] += fixedpoint::weightOne - sum;
}

} // namespace

Contributions computeContributions(int srcSize, int dstSize, const FilterInfo& filter,
                                   double support, int alignment) {
    Contributions c;
    c.first.resize(dstSize);
    c.count.resize(dstSize);

    // No output reaches more source pixels than its window spans or the
    // source holds; lay the weights out that wide first, then pack them.
    const double width = filterWidth(srcSize, dstSize, support);
    const int bound = static_cast<int>(std::min<double>(srcSize, std::floor(2.0 * width) + 2.0));
    std::vector<int16_t> wide(static_cast<size_t>(dstSize) * bound, 0);

    // With dst / src = period / shift in lowest terms, output i + period sees
    // the window of output i moved by exactly shift source pixels: inside the
    // source its weights are the same and need not be evaluated again.
    const int divisor = std::gcd(srcSize, dstSize);
    const int period = dstSize / divisor;
    const int shift = srcSize / divisor;
    const double scale = static_cast<double>(dstSize) / srcSize;
    auto windowInside = [&](int i) {
        const double centre = (i + 0.5) / scale - 0.5;
        return std::ceil(centre - width) >= 0.0 && std::floor(centre + width) <= srcSize - 1.0;
    };
    std::vector<char> interior(dstSize, 0);

    Taps taps;
    std::vector<int> q;
    for (int i = 0; i < dstSize; ++i) {
        if (i >= period && interior[i - period] && windowInside(i)) {
            const size_t from = static_cast<size_t>(i - period) * bound;
            std::copy_n(wide.begin() + from, bound, wide.begin() + static_cast<size_t>(i) * bound);
            c.first[i] = c.first[i - period] + shift;
            c.count[i] = c.count[i - period];
            interior[i] = 1;
            continue;
        }
        tapsFor(i, srcSize, dstSize, filter, support, taps);
        interior[i] = taps.interior;
        quantise(taps.weights, q);
        // Weights too small for 14 bits vanish; keep the list tight.
        size_t begin = 0;
        while (begin + 1 < q.size() && q[begin] == 0)
            ++begin;
        size_t end = q.size();
        while (end > begin + 1 && q[end - 1] == 0)
            --end;
        c.first[i] = taps.first + static_cast<int>(begin);
        c.count[i] = static_cast<int>(end - begin);
        c.maxCount = std::max(c.maxCount, c.count[i]);
        std::copy(q.begin() + begin, q.begin() + end,
                  wide.begin() + static_cast<size_t>(i) * bound);
    }

    c.stride = (c.maxCount + alignment - 1) / alignment * alignment;
    if (c.stride == bound) {
        c.weights = std::move(wide);
        return c;
    }
    c.weights.assign(static_cast<size_t>(dstSize) * c.stride, 0);
    for (int i = 0; i < dstSize; ++i)
        std::copy_n(wide.begin() + static_cast<size_t>(i) * bound, c.count[i],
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
