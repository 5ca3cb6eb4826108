// YUY2 through small tables (one lookup per colour term), MJPG through
// libjpeg-turbo's BGR output, straight into the bottom-up rows.
#include "platform/dshow/pixels/pixel_convert.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dshow::pixels {

namespace {

struct Tables {
    int y[256];  // 1.164 * (Y - 16), 16.16 fixed point
    int rv[256]; // 1.596 * (V - 128)
    int gu[256]; // 0.391 * (U - 128)
    int gv[256]; // 0.813 * (V - 128)
    int bu[256]; // 2.018 * (U - 128)
    std::uint8_t clamp[1024];
    Tables() {
        for (int i = 0; i < 256; ++i) {
            y[i] = (i - 16) * 76309;
            rv[i] = (i - 128) * 104597;
            gu[i] = (i - 128) * 25675;
            gv[i] = (i - 128) * 53279;
            bu[i] = (i - 128) * 132201;
        }
        for (int i = 0; i < 1024; ++i) {
            const int v = i - 384;
            clamp[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
};

const Tables& T() {
    static const Tables t;
    return t;
}

inline std::size_t stride(int width, int bpp) {
    return (std::size_t(width) * bpp + 3) & ~std::size_t(3);
}

template <int Bpp>
void yuy2Rows(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
              std::uint8_t* dst) {
    const Tables& t = T();
    const std::uint8_t* clamp = t.clamp + 384;
    const std::size_t stride = pixels::stride(width, Bpp);
    const int pairs = width / 2;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStep;
        std::uint8_t* d = dst + std::size_t(height - 1 - row) * stride;
        for (int x = 0; x < pairs; ++x, s += 4, d += 2 * Bpp) {
            const int r = t.rv[s[3]] + 32768;
            const int g = -t.gu[s[1]] - t.gv[s[3]] + 32768;
            const int b = t.bu[s[1]] + 32768;
            const int y0 = t.y[s[0]];
            const int y1 = t.y[s[2]];
            d[0] = clamp[(y0 + b) >> 16];
            d[1] = clamp[(y0 + g) >> 16];
            d[2] = clamp[(y0 + r) >> 16];
            d[Bpp + 0] = clamp[(y1 + b) >> 16];
            d[Bpp + 1] = clamp[(y1 + g) >> 16];
            d[Bpp + 2] = clamp[(y1 + r) >> 16];
            if constexpr (Bpp == 4) {
                d[3] = 0;
                d[7] = 0;
            }
        }
        if (width % 2 == 0)
            continue;
        // An odd row ends in Y and U only (its 2 x width bytes hold no V for the last
        // pixel): that pixel borrows the V of the pair before it, or none when alone.
        const int v = pairs > 0 ? s[-1] : 128;
        const int y0 = t.y[s[0]];
        d[0] = clamp[(y0 + t.bu[s[1]] + 32768) >> 16];
        d[1] = clamp[(y0 - t.gu[s[1]] - t.gv[v] + 32768) >> 16];
        d[2] = clamp[(y0 + t.rv[v] + 32768) >> 16];
        if constexpr (Bpp == 4)
            d[3] = 0;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// 16 pixels a step in 16-bit fixed point (1/32 units): Y' = (Y - 16) * 37.25,
// R = Y' + 51 (V - 128), G = Y' - 13 (U - 128) - 26 (V - 128), B = Y' + 65 (U - 128);
// every intermediate stays within int16. The tail of a row goes the plain way.
// Interleaves 16 pixels' blue, green and red bytes into B,G,R,X order at o.
inline void storeBgrx16(std::uint8_t* o, __m128i b, __m128i g, __m128i r) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(bgLo, r0Lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi16(bgLo, r0Lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_unpacklo_epi16(bgHi, r0Hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48), _mm_unpackhi_epi16(bgHi, r0Hi));
}

// Converts the pixels of one row from `done` to `width` with the plain kernel. It
// writes whole bottom-up frames, so it gets this row's tail alone (at most 31 pixels).
// An odd tail starts one pair early so that its last pixel borrows the same V as
// the plain kernel's does.
void convertRowTail(const std::uint8_t* s, std::uint8_t* d, int done, int width, int dstBpp) {
    if (done >= width)
        return;
    if ((width - done) % 2 != 0 && done >= 2)
        done -= 2;
    const int rest = width - done;
    std::uint8_t tail[33 * 4];
    yuy2ToBgrPlain(s + done * 2, 0, rest, 1, tail, dstBpp);
    std::memcpy(d + std::size_t(done) * dstBpp, tail, std::size_t(rest) * dstBpp);
}

__attribute__((target("ssse3"))) void yuy2ToBgrSsse3(const std::uint8_t* src,
                                                     std::ptrdiff_t srcStep, int width, int height,
                                                     std::uint8_t* dst, int dstBpp) {
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i c16 = _mm_set1_epi16(16);
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i cY = _mm_set1_epi16(37);
    const __m128i cRV = _mm_set1_epi16(51);
    const __m128i cGU = _mm_set1_epi16(13);
    const __m128i cGV = _mm_set1_epi16(26);
    const __m128i cBU = _mm_set1_epi16(65);
    // Byte k of 48 output bytes is channel k % 3 of pixel k / 3; one mask per
    // channel and 16-byte chunk picks the pixels (0x80: zero).
    alignas(16) std::uint8_t masks[3][3][16];
    for (int chunk = 0; chunk < 3; ++chunk)
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 16; ++i) {
                const int k = chunk * 16 + i;
                masks[chunk][ch][i] = k % 3 == ch ? static_cast<std::uint8_t>(k / 3) : 0x80;
            }
    __m128i m[3][3];
    for (int chunk = 0; chunk < 3; ++chunk)
        for (int ch = 0; ch < 3; ++ch)
            m[chunk][ch] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[chunk][ch]));

    const std::size_t stride = pixels::stride(width, dstBpp);
    const int vectorWidth = width & ~15;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStep;
        std::uint8_t* d = dst + std::size_t(height - 1 - row) * stride;
        for (int x = 0; x < vectorWidth; x += 16) {
            __m128i bgr[3][2];
            for (int half = 0; half < 2; ++half) {
                const __m128i in =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 2 + half * 16));
                const __m128i y = _mm_sub_epi16(_mm_and_si128(in, lowBytes), c16);
                const __m128i uv = _mm_sub_epi16(_mm_srli_epi16(in, 8), c128);
                __m128i u = _mm_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0));
                u = _mm_shufflehi_epi16(u, _MM_SHUFFLE(2, 2, 0, 0));
                __m128i v = _mm_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1));
                v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 3, 1, 1));
                // 37.25 (Y - 16) as 37 (Y - 16) + (Y - 16) / 4, which cannot overflow.
                const __m128i yy =
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(y, cY), _mm_srai_epi16(y, 2)), c16);
                const __m128i b = _mm_add_epi16(yy, _mm_mullo_epi16(u, cBU));
                const __m128i g = _mm_sub_epi16(_mm_sub_epi16(yy, _mm_mullo_epi16(u, cGU)),
                                                _mm_mullo_epi16(v, cGV));
                const __m128i r = _mm_add_epi16(yy, _mm_mullo_epi16(v, cRV));
                bgr[0][half] = _mm_srai_epi16(b, 5);
                bgr[1][half] = _mm_srai_epi16(g, 5);
                bgr[2][half] = _mm_srai_epi16(r, 5);
            }
            const __m128i b = _mm_packus_epi16(bgr[0][0], bgr[0][1]);
            const __m128i g = _mm_packus_epi16(bgr[1][0], bgr[1][1]);
            const __m128i r = _mm_packus_epi16(bgr[2][0], bgr[2][1]);
            if (dstBpp == 3) {
                std::uint8_t* o = d + x * 3;
                for (int chunk = 0; chunk < 3; ++chunk) {
                    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, m[chunk][0]),
                                                                  _mm_shuffle_epi8(g, m[chunk][1])),
                                                     _mm_shuffle_epi8(r, m[chunk][2]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + chunk * 16), out);
                }
            } else {
                storeBgrx16(d + x * 4, b, g, r);
            }
        }
        convertRowTail(s, d, vectorWidth, width, dstBpp);
    }
}

// The same arithmetic on 32 pixels a step with 256-bit registers; the BGR
// interleave reuses the 128-bit byte shuffles on each half.
__attribute__((target("avx2"))) void yuy2ToBgrAvx2(const std::uint8_t* src, std::ptrdiff_t srcStep,
                                                   int width, int height, std::uint8_t* dst,
                                                   int dstBpp) {
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i c580 = _mm256_set1_epi16(580);
    const __m256i cY = _mm256_set1_epi16(19072);
    const __m256i cBuRv = _mm256_set1_epi32((51 << 16) | 65);
    const __m256i cGuGv = _mm256_set1_epi32((-26 * 65536) + (-13 & 0xFFFF));
    alignas(16) std::uint8_t masks[3][3][16];
    for (int chunk = 0; chunk < 3; ++chunk)
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 16; ++i) {
                const int k = chunk * 16 + i;
                masks[chunk][ch][i] = k % 3 == ch ? static_cast<std::uint8_t>(k / 3) : 0x80;
            }
    __m256i m256[3][3];
    for (int chunk = 0; chunk < 3; ++chunk)
        for (int ch = 0; ch < 3; ++ch)
            m256[chunk][ch] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(masks[chunk][ch])));

    const std::size_t stride = pixels::stride(width, dstBpp);
    const int vectorWidth = width & ~31;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStep;
        std::uint8_t* d = dst + std::size_t(height - 1 - row) * stride;
        for (int x = 0; x < vectorWidth; x += 32) {
            __m256i bgr[3][2];
            for (int half = 0; half < 2; ++half) {
                const __m256i in =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 2 + half * 32));
                // 37.25 Y - 580 (the 16 of studio black and half a unit for rounding folded
                // in): a rounding multiply of Y * 64 by 37.25 * 512.
                const __m256i y = _mm256_sub_epi16(
                    _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_and_si256(in, lowBytes), 6), cY),
                    c580);
                // Chroma terms once per pixel pair, then spread to both pixels.
                const __m256i uv = _mm256_sub_epi16(_mm256_srli_epi16(in, 8), c128);
                const __m256i buRv = _mm256_mullo_epi16(uv, cBuRv); // 65 U | 51 V
                const __m256i guv = _mm256_madd_epi16(uv, cGuGv);   // -13 U - 26 V per pair
                const __m256i bu = _mm256_shufflehi_epi16(
                    _mm256_shufflelo_epi16(buRv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
                const __m256i rv = _mm256_shufflehi_epi16(
                    _mm256_shufflelo_epi16(buRv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
                const __m256i gg = _mm256_shufflehi_epi16(
                    _mm256_shufflelo_epi16(guv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
                bgr[0][half] = _mm256_srai_epi16(_mm256_add_epi16(y, bu), 5);
                bgr[1][half] = _mm256_srai_epi16(_mm256_add_epi16(y, gg), 5);
                bgr[2][half] = _mm256_srai_epi16(_mm256_add_epi16(y, rv), 5);
            }
            // Packing works per 128-bit lane; put the four quarters back in pixel order.
            __m256i packed[3];
            for (int ch = 0; ch < 3; ++ch)
                packed[ch] = _mm256_permute4x64_epi64(_mm256_packus_epi16(bgr[ch][0], bgr[ch][1]),
                                                      _MM_SHUFFLE(3, 1, 2, 0));
            if (dstBpp == 3) {
                // Each 128-bit lane holds 16 pixels; one shuffle set makes 48 bytes a lane.
                __m256i out[3];
                for (int chunk = 0; chunk < 3; ++chunk)
                    out[chunk] = _mm256_or_si256(
                        _mm256_or_si256(_mm256_shuffle_epi8(packed[0], m256[chunk][0]),
                                        _mm256_shuffle_epi8(packed[1], m256[chunk][1])),
                        _mm256_shuffle_epi8(packed[2], m256[chunk][2]));
                std::uint8_t* o = d + x * 3;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                    _mm256_permute2x128_si256(out[0], out[1], 0x20));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32),
                                    _mm256_permute2x128_si256(out[2], out[0], 0x30));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64),
                                    _mm256_permute2x128_si256(out[1], out[2], 0x31));
            } else {
                for (int part = 0; part < 2; ++part) {
                    const __m128i b = part ? _mm256_extracti128_si256(packed[0], 1)
                                           : _mm256_castsi256_si128(packed[0]);
                    const __m128i g = part ? _mm256_extracti128_si256(packed[1], 1)
                                           : _mm256_castsi256_si128(packed[1]);
                    const __m128i r = part ? _mm256_extracti128_si256(packed[2], 1)
                                           : _mm256_castsi256_si128(packed[2]);
                    storeBgrx16(d + (x + part * 16) * 4, b, g, r);
                }
            }
        }
        convertRowTail(s, d, vectorWidth, width, dstBpp);
    }
}
#endif

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void quiet(j_common_ptr) {}
// libjpeg only warns about a truncated or corrupt stream and goes on with grey;
// such a frame is given up at its first warning (level -1; higher levels are traces).
void onJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0)
        onJpegError(cinfo);
}

} // namespace

void yuy2ToBgrPlain(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
                    std::uint8_t* dst, int dstBpp) {
    // Values fit: |terms| < 2^31 for 8-bit inputs; clamp covers -384..639.
    if (dstBpp == 4)
        yuy2Rows<4>(src, srcStep, width, height, dst);
    else
        yuy2Rows<3>(src, srcStep, width, height, dst);
}

void yuy2ToBgr(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
               std::uint8_t* dst, int dstBpp) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (avx2) {
        yuy2ToBgrAvx2(src, srcStep, width, height, dst, dstBpp);
        return;
    }
    if (ssse3) {
        yuy2ToBgrSsse3(src, srcStep, width, height, dst, dstBpp);
        return;
    }
#endif
    yuy2ToBgrPlain(src, srcStep, width, height, dst, dstBpp);
}

void bgrToBgr(const std::uint8_t* src, std::ptrdiff_t srcStep, int srcBpp, int width, int height,
              std::uint8_t* dst, int dstBpp) {
    const std::size_t stride = pixels::stride(width, dstBpp);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStep;
        std::uint8_t* d = dst + std::size_t(height - 1 - row) * stride;
        if (srcBpp == dstBpp) {
            std::memcpy(d, s, std::size_t(width) * dstBpp);
            continue;
        }
        for (int x = 0; x < width; ++x, s += srcBpp, d += dstBpp) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (dstBpp == 4)
                d[3] = 0;
        }
    }
}

bool jpegToBgr(const std::uint8_t* jpeg, std::size_t length, int width, int height,
               std::uint8_t* dst, int dstBpp) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    err.mgr.output_message = quiet;
    err.mgr.emit_message = onJpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg, static_cast<unsigned long>(length));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || int(cinfo.image_width) != width ||
        int(cinfo.image_height) != height) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = dstBpp == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = pixels::stride(width, dstBpp);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = dst + std::size_t(height - 1 - int(cinfo.output_scanline)) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace dshow::pixels
