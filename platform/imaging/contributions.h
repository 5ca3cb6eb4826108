// Per-output weight lists ("contributions") of one resampling direction,
// computed once per call in fixed point and laid out for the kernels.
#pragma once

#include "platform/imaging/filters.h"

#include <cstdint>
#include <vector>

namespace imaging {

struct Contributions {
    // Weights stored per output; a multiple of the alignment asked for, the
    // entries past an output's count are zero.
    int stride = 0;
    // Largest count over all outputs.
    int maxCount = 0;
    // Output i reads source pixels first[i] .. first[i] + count[i] - 1, all
    // inside the source, with weights[i * stride + k].
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int16_t> weights;
};

// Weights mapping srcSize pixels onto dstSize pixels (both > 0) with the
// filter stretched to the given support when shrinking. Pixel centres are
// aligned ((i + 0.5) * src / dst - 0.5); taps beyond an edge count for the
// edge pixel. Each output's weights sum to exactly fixedpoint::weightOne.
Contributions computeContributions(int srcSize, int dstSize, const FilterInfo& filter,
                                   double support, int alignment);

// The row pass's vector layout: for output i and tap pair p, eight int16
// values (w[2p], w[2p + 1]) repeated four times, one pair per colour channel.
std::vector<int16_t> pairWeights(const Contributions& contributions);

} // namespace imaging
