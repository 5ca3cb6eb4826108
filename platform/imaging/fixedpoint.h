// Fixed-point layout shared by the weight tables and every kernel, so that the
// scalar and vector paths compute bit-identical pictures.
#pragma once

namespace imaging::fixedpoint {

// Weights of one output pixel are integers summing to exactly 1 << weightBits,
// so a constant picture stays constant through both passes.
inline constexpr int weightBits = 14;
inline constexpr int weightOne = 1 << weightBits;

// Extra fraction bits the row pass keeps in its 16-bit intermediate values;
// 6 leaves headroom for the overshoot of filters with negative lobes.
inline constexpr int intermediateBits = 6;

// Row pass: sum(w * byte) is scaled down to the intermediate.
inline constexpr int rowShift = weightBits - intermediateBits;
inline constexpr int rowBias = 1 << (rowShift - 1);

// Column pass: sum(w * intermediate) is scaled down to a byte.
inline constexpr int columnShift = weightBits + intermediateBits;
inline constexpr int columnBias = 1 << (columnShift - 1);

} // namespace imaging::fixedpoint
