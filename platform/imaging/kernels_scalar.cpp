// Portable kernels: the reference arithmetic every vector variant must match
// bit for bit, and the row-end handling those variants borrow.
#include "platform/imaging/fixedpoint.h"
#include "platform/imaging/kernels.h"

#include <algorithm>

namespace imaging::detail {

using namespace fixedpoint;

// Turns a source row into 4-byte pixels, weights those horizontally into int16 intermediates, then
// weights several intermediate rows vertically into bytes. The steps share no state beyond the
// caller's buffers. Each can start at a given pixel or value, so a vector loop can stop anywhere
// and let this code finish the row.
void toBgraScalar(const uint8_t* src, SourceLayout layout, int width, uint8_t* dst) {
    switch (layout) {
    case SourceLayout::Bgrx:
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
        break;
    case SourceLayout::Rgb:
        for (int x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 255;
        }
        break;
    case SourceLayout::Bgr:
        for (int x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
        break;
    }
}

void rowPassScalarPixel(const uint8_t* bgra, const RowPass& pass, int x, int16_t* out) {
    const int16_t* w = pass.weights + static_cast<size_t>(x) * pass.stride;
    const uint8_t* p = bgra + static_cast<size_t>(pass.first[x]) * 4;
    // Starting at half a unit makes the later shift round to nearest. For a constant byte 200 the
    // sum is 200 * 16384 + 128, and >> 8 gives 12800, which is 200 * 64.
    int32_t acc[4] = {rowBias, rowBias, rowBias, rowBias};
    // Runs over the whole stride, not the output's own count: the padding weights are zero, but
    // their pixels are still read.
    for (int k = 0; k < pass.stride; ++k, p += 4)
        for (int ch = 0; ch < 4; ++ch)
            acc[ch] += w[k] * p[ch];
    for (int ch = 0; ch < 4; ++ch)
        out[x * 4 + ch] = static_cast<int16_t>(std::clamp(acc[ch] >> rowShift, -32768, 32767));
}

void columnPassScalarRange(const int16_t* const* rows, const int16_t* weights, int count, int begin,
                           int end, uint8_t* out) {
    for (int i = begin; i < end; ++i) {
        int32_t acc = columnBias;
        for (int k = 0; k < count; ++k)
            acc += weights[k] * rows[k][i];
        // Clamp before narrowing, or an undershoot of -1 would wrap to 255. The 12800 from above
        // comes back as (12800 * 16384 + 524288) >> 20 = 200.
        out[i] = static_cast<uint8_t>(std::clamp(acc >> columnShift, 0, 255));
    }
}

namespace {

void rowPassScalar(const uint8_t* bgra, const RowPass& pass, int16_t* out) {
    for (int x = 0; x < pass.dstWidth; ++x)
        rowPassScalarPixel(bgra, pass, x, out);
}

void columnPassScalar(const int16_t* const* rows, const int16_t* weights, int count, int values,
                      uint8_t* out) {
    columnPassScalarRange(rows, weights, count, 0, values, out);
}

} // namespace

const Kernels scalarKernels = {toBgraScalar, rowPassScalar, columnPassScalar};

} // namespace imaging::detail
