// The inner loops of Stretch in interchangeable variants (portable scalar,
// SSE2, AVX2), all with the same fixed-point arithmetic, and the choice among
// them made once from what the processor offers.
#pragma once

#include <cstdint>

namespace imaging::detail {

// How the bytes of a source row are laid out.
enum class SourceLayout {
    Bgrx, // 4 bytes a pixel, blue first (QImage::Format_RGB32)
    Rgb,  // 3 bytes a pixel, red first (QImage::Format_RGB888)
    Bgr,  // 3 bytes a pixel, blue first (QImage::Format_BGR888)
};

struct RowPass {
    int dstWidth = 0;
    int stride = 0;                       // weights per output, a multiple of 4
    const int* first = nullptr;           // first source pixel per output
    const int16_t* weights = nullptr;     // dstWidth * stride
    const int16_t* pairWeights = nullptr; // see pairWeights()
};

struct Kernels {
    // Source row -> B, G, R, 255 bytes. Reads exactly width pixels.
    void (*toBgra)(const uint8_t* src, SourceLayout layout, int width, uint8_t* dst);
    // B, G, R, A row -> dstWidth * 4 int16 intermediate values. The row must
    // be readable up to first + stride pixels for every output.
    void (*rowPass)(const uint8_t* bgra, const RowPass& pass, int16_t* out);
    // count intermediate rows (count >= 1) of `values` int16 each -> `values`
    // bytes (B, G, R, A per pixel). weights holds count values, followed by a
    // zero when count is odd. Reads and writes nothing past `values`.
    void (*columnPass)(const int16_t* const* rows, const int16_t* weights, int count, int values,
                       uint8_t* out);
};

enum class KernelPath { Automatic, Scalar, Sse2, Avx2 };

// Whether the processor this runs on can execute that path.
bool kernelPathAvailable(KernelPath path);

// Makes Stretch use one path (tests and benchmarks compare them); Automatic
// restores the choice by processor. An unavailable path falls back to Automatic.
void forceKernelPath(KernelPath path);

// The path Stretch uses now.
KernelPath activeKernelPath();

const Kernels& activeKernels();

extern const Kernels scalarKernels;
extern const Kernels sse2Kernels;
extern const Kernels avx2Kernels;

// Scalar pieces the vector variants reuse for row ends.
void rowPassScalarPixel(const uint8_t* bgra, const RowPass& pass, int x, int16_t* out);
void columnPassScalarRange(const int16_t* const* rows, const int16_t* weights, int count, int begin,
                           int end, uint8_t* out);
void toBgraScalar(const uint8_t* src, SourceLayout layout, int width, uint8_t* dst);

} // namespace imaging::detail
