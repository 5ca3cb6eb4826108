// SSE2 kernels, the baseline every x86-64 processor runs: the row pass takes
// two taps a step with pmaddwd, the column pass two rows a step.
#include "platform/imaging/fixedpoint.h"
#include "platform/imaging/kernels.h"

#include <emmintrin.h>

#include <cstring>

namespace imaging::detail {

using namespace fixedpoint;

namespace {

// Does the same three steps in 128-bit registers: four pixels a step for conversion, one output
// pixel at a time for the row pass and sixteen values a step for the column pass. Conversion and
// column pass give their leftovers to the scalar functions. Bias, shift and saturation match the
// scalar code, so no seam shows where one takes over from the other.
void toBgraSse2(const uint8_t* src, SourceLayout layout, int width, uint8_t* dst) {
    // Reordering 3-byte pixels wants a byte shuffle, which SSE2 lacks.
    if (layout != SourceLayout::Bgrx) {
        toBgraScalar(src, layout, width, dst);
        return;
    }
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), _mm_or_si128(v, alpha));
    }
    toBgraScalar(src + x * 4, layout, width - x, dst + x * 4);
}

void rowPassSse2(const uint8_t* bgra, const RowPass& pass, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(rowBias);
    const int pairs = pass.stride / 2;
    for (int x = 0; x < pass.dstWidth; ++x) {
        const uint8_t* p = bgra + static_cast<size_t>(pass.first[x]) * 4;
        const __m128i* w =
            reinterpret_cast<const __m128i*>(pass.pairWeights) + static_cast<size_t>(x) * pairs;
        __m128i acc = bias;
        for (int k = 0; k < pairs; ++k, p += 8) {
            // Two pixels -> (p0.c, p1.c) int16 pairs per channel, then w0*p0 + w1*p1.
            const __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            const __m128i v = _mm_unpacklo_epi8(px, zero);
            // v holds B G R A of p0, then of p1. Shifting by 8 bytes brings p1 down, and
            // interleaving gives B0 B1 G0 G1 R0 R1 A0 A1, the order in which pairWeights repeats
            // its pairs.
            const __m128i pairsOfChannels = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pairsOfChannels, _mm_loadu_si128(w + k)));
        }
        const __m128i r = _mm_srai_epi32(acc, rowShift);
        // The pack saturates to int16 just as the scalar clamp does, and the 8-byte store keeps
        // the last pixel from writing past the row.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packs_epi32(r, r));
    }
}

// Eight intermediate values of rows a and b -> int32 sums, low and high half.
inline void accumulatePair(__m128i a, __m128i b, __m128i w, __m128i& lo, __m128i& hi) {
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
}

void columnPassSse2(const int16_t* const* rows, const int16_t* weights, int count, int values,
                    uint8_t* out) {
    constexpr int maxPairs = 64;
    const int pairs = (count + 1) / 2;
    // The tables below are fixed arrays on the stack, so more than 128 rows take the scalar path.
    if (pairs > maxPairs) {
        columnPassScalarRange(rows, weights, count, 0, values, out);
        return;
    }
    __m128i w[maxPairs];
    const int16_t* rowA[maxPairs];
    const int16_t* rowB[maxPairs];
    for (int k = 0; k < pairs; ++k) {
        const bool odd = 2 * k + 1 == count;
        const uint16_t wa = static_cast<uint16_t>(weights[2 * k]);
        const uint16_t wb = odd ? 0 : static_cast<uint16_t>(weights[2 * k + 1]);
        // wa sits in the low half because the unpack puts row a first. Going through uint16_t
        // stops a negative wa from sign-extending over wb.
        w[k] = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(wb) << 16 | wa));
        rowA[k] = rows[2 * k];
        // With an odd count, say 5, the third pair has no second row; its weight is zero, so
        // repeating row 4 merely supplies readable memory.
        rowB[k] = odd ? rows[2 * k] : rows[2 * k + 1];
    }
    const __m128i bias = _mm_set1_epi32(columnBias);
    int i = 0;
    for (; i + 16 <= values; i += 16) {
        __m128i acc0 = bias, acc1 = bias, acc2 = bias, acc3 = bias;
        for (int k = 0; k < pairs; ++k) {
            const __m128i* a = reinterpret_cast<const __m128i*>(rowA[k] + i);
            const __m128i* b = reinterpret_cast<const __m128i*>(rowB[k] + i);
            accumulatePair(_mm_loadu_si128(a), _mm_loadu_si128(b), w[k], acc0, acc1);
            accumulatePair(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1), w[k], acc2, acc3);
        }
        const __m128i v0 =
            _mm_packs_epi32(_mm_srai_epi32(acc0, columnShift), _mm_srai_epi32(acc1, columnShift));
        const __m128i v1 =
            _mm_packs_epi32(_mm_srai_epi32(acc2, columnShift), _mm_srai_epi32(acc3, columnShift));
        // Unpack and pack both work in order within 128 bits, so the values need no permutation.
        // Saturating to int16 and then to 0..255 equals the single scalar clamp.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v0, v1));
    }
    columnPassScalarRange(rows, weights, count, i, values, out);
}

} // namespace

const Kernels sse2Kernels = {toBgraSse2, rowPassSse2, columnPassSse2};

} // namespace imaging::detail
