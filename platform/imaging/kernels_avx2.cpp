// AVX2 kernels, compiled for AVX2 function by function and only called after
// the processor has said it has AVX2. The row pass handles four taps of one
// output per step and four outputs per store; the column pass 32 values a step.
#include "platform/imaging/fixedpoint.h"
#include "platform/imaging/kernels.h"

#include <immintrin.h>

#define IMAGING_AVX2 __attribute__((target("avx2")))

namespace imaging::detail {

using namespace fixedpoint;

namespace {

IMAGING_AVX2 void toBgraAvx2(const uint8_t* src, SourceLayout layout, int width, uint8_t* dst) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    if (layout == SourceLayout::Bgrx) {
        for (; x + 8 <= width; x += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4), _mm256_or_si256(v, alpha));
        }
        toBgraScalar(src + x * 4, layout, width - x, dst + x * 4);
        return;
    }
    // Four 3-byte pixels of a 16-byte load -> four 4-byte pixels, alpha set after.
    const __m128i rgbMask = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i bgrMask = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i mask = layout == SourceLayout::Rgb ? rgbMask : bgrMask;
    const __m128i alpha128 = _mm256_castsi256_si128(alpha);
    // The second load of a step ends 28 bytes past the step's start: stay in the row.
    for (; x + 10 <= width; x += 8) {
        const uint8_t* s = src + x * 3;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
        __m128i* d = reinterpret_cast<__m128i*>(dst + x * 4);
        _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(a, mask), alpha128));
        _mm_storeu_si128(d + 1, _mm_or_si128(_mm_shuffle_epi8(b, mask), alpha128));
    }
    toBgraScalar(src + x * 3, layout, width - x, dst + x * 4);
}

// All taps of output x, channels still split over the two 128-bit lanes.
IMAGING_AVX2 inline __m256i rowPassOutput(const uint8_t* bgra, const RowPass& pass, int x,
                                          __m256i mask) {
    const int groups = pass.stride / 4;
    const uint8_t* p = bgra + static_cast<size_t>(pass.first[x]) * 4;
    const __m256i* w =
        reinterpret_cast<const __m256i*>(pass.pairWeights) + static_cast<size_t>(x) * groups;
    __m256i acc = _mm256_setzero_si256();
    for (int g = 0; g < groups; ++g, p += 16) {
        // Pixels 0, 1 go to the low lane and 2, 3 to the high lane, as
        // (p0.c, p1.c) and (p2.c, p3.c) int16 pairs for pmaddwd.
        const __m256i px =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        acc = _mm256_add_epi32(
            acc, _mm256_madd_epi16(_mm256_shuffle_epi8(px, mask), _mm256_loadu_si256(w + g)));
    }
    return acc;
}

// Two outputs' split sums -> their four channel sums, output a low, b high.
IMAGING_AVX2 inline __m256i foldLanes(__m256i a, __m256i b) {
    return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                            _mm256_permute2x128_si256(a, b, 0x31));
}

IMAGING_AVX2 void rowPassAvx2(const uint8_t* bgra, const RowPass& pass, int16_t* out) {
    const __m256i mask =
        _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 8, -1, 12, -1, 9,
                         -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i bias = _mm256_set1_epi32(rowBias);
    int x = 0;
    for (; x + 4 <= pass.dstWidth; x += 4) {
        const __m256i s01 =
            foldLanes(rowPassOutput(bgra, pass, x, mask), rowPassOutput(bgra, pass, x + 1, mask));
        const __m256i s23 = foldLanes(rowPassOutput(bgra, pass, x + 2, mask),
                                      rowPassOutput(bgra, pass, x + 3, mask));
        const __m256i packed =
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(s01, bias), rowShift),
                               _mm256_srai_epi32(_mm256_add_epi32(s23, bias), rowShift));
        // packs leaves outputs in the order 0, 2, 1, 3.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    for (; x < pass.dstWidth; ++x)
        rowPassScalarPixel(bgra, pass, x, out);
}

IMAGING_AVX2 inline void accumulatePair(__m256i a, __m256i b, __m256i w, __m256i& lo, __m256i& hi) {
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
}

// Whole 32-value blocks; returns where they end. FixedPairs > 0 lets the
// compiler keep the common short filters' weights and rows in registers.
template <int FixedPairs>
IMAGING_AVX2 int columnBlocks(const int16_t* const* rowA, const int16_t* const* rowB,
                              const __m256i* w, int pairs, int values, uint8_t* out) {
    const int n = FixedPairs > 0 ? FixedPairs : pairs;
    const __m256i bias = _mm256_set1_epi32(columnBias);
    int i = 0;
    for (; i + 32 <= values; i += 32) {
        __m256i acc0 = bias, acc1 = bias, acc2 = bias, acc3 = bias;
        for (int k = 0; k < n; ++k) {
            const __m256i* a = reinterpret_cast<const __m256i*>(rowA[k] + i);
            const __m256i* b = reinterpret_cast<const __m256i*>(rowB[k] + i);
            accumulatePair(_mm256_loadu_si256(a), _mm256_loadu_si256(b), w[k], acc0, acc1);
            accumulatePair(_mm256_loadu_si256(a + 1), _mm256_loadu_si256(b + 1), w[k], acc2, acc3);
        }
        const __m256i v0 = _mm256_packs_epi32(_mm256_srai_epi32(acc0, columnShift),
                                              _mm256_srai_epi32(acc1, columnShift));
        const __m256i v1 = _mm256_packs_epi32(_mm256_srai_epi32(acc2, columnShift),
                                              _mm256_srai_epi32(acc3, columnShift));
        // packus interleaves the two inputs by lane; put the quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(v0, v1), 0xD8));
    }
    return i;
}

IMAGING_AVX2 void columnPassAvx2(const int16_t* const* rows, const int16_t* weights, int count,
                                 int values, uint8_t* out) {
    constexpr int maxPairs = 64;
    const int pairs = (count + 1) / 2;
    if (pairs > maxPairs) {
        columnPassScalarRange(rows, weights, count, 0, values, out);
        return;
    }
    __m256i w[maxPairs];
    const int16_t* rowA[maxPairs];
    const int16_t* rowB[maxPairs];
    for (int k = 0; k < pairs; ++k) {
        const bool odd = 2 * k + 1 == count;
        const uint16_t wa = static_cast<uint16_t>(weights[2 * k]);
        const uint16_t wb = odd ? 0 : static_cast<uint16_t>(weights[2 * k + 1]);
        w[k] = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(wb) << 16 | wa));
        rowA[k] = rows[2 * k];
        rowB[k] = odd ? rows[2 * k] : rows[2 * k + 1];
    }
    int done = 0;
    switch (pairs) {
    case 1:
        done = columnBlocks<1>(rowA, rowB, w, pairs, values, out);
        break;
    case 2:
        done = columnBlocks<2>(rowA, rowB, w, pairs, values, out);
        break;
    case 3:
        done = columnBlocks<3>(rowA, rowB, w, pairs, values, out);
        break;
    default:
        done = columnBlocks<0>(rowA, rowB, w, pairs, values, out);
        break;
    }
    columnPassScalarRange(rows, weights, count, done, values, out);
}

} // namespace

const Kernels avx2Kernels = {toBgraAvx2, rowPassAvx2, columnPassAvx2};

} // namespace imaging::detail
