// YUY2 through small tables (one lookup per colour term), MJPG through
// libjpeg-turbo's BGR output, straight into the bottom-up rows.
#include "platform/dshow/filters/pixel_convert.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace dshow::pixels {

namespace {

// Converts whole images to padded, bottom-up BGR rows with three or four bytes a pixel. YUY2 goes
// through integer tables that are built once and shared; BGR input is copied or repacked; MJPG is
// decoded by libjpeg straight into the target rows. The caller supplies a target of at least
// Stride times height bytes. A JPEG error jumps back into JpegToBgr, which frees the decoder and
// returns false, while the other two conversions have no failure result.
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

inline std::size_t Stride(int width, int bpp) {
    // Rounds up to a multiple of four: 322 pixels of 3 bytes are 966, plus 3 is 969, and clearing
    // the low two bits gives 968.
    return (std::size_t(width) * bpp + 3) & ~std::size_t(3);
}

template <int Bpp>
void Yuy2Rows(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
              std::uint8_t* dst) {
    const Tables& t = T();
    // The shifted base permits negative indexes: -20 reads element 364, which holds 0.
    const std::uint8_t* clamp = t.clamp + 384;
    const std::size_t stride = Stride(width, Bpp);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStep;
        std::uint8_t* d = dst + std::size_t(height - 1 - row) * stride;
        // One pass reads Y0 U Y1 V and writes two pixels, so width must be even or the last pass
        // writes beyond the last pixel.
        for (int x = 0; x < width; x += 2, s += 4, d += 2 * Bpp) {
            // 32768 is half of 1 << 16 and rounds the later shift. For Y = 235 with neutral
            // colour, 219 * 76309 = 16711671 would shift to 254; with the half added it gives 255.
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
    }
}

struct JpegError {
    // This must stay the first member: libjpeg hands back a pointer to mgr, which OnJpegError
    // casts to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo) {
    // libjpeg requires that error_exit does not return, and its default ends the process.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void Quiet(j_common_ptr) {}

} // namespace

void Yuy2ToBgr(const std::uint8_t* src, std::ptrdiff_t srcStep, int width, int height,
               std::uint8_t* dst, int dstBpp) {
    // Values fit: |terms| < 2^31 for 8-bit inputs; clamp covers -384..639.
    if (dstBpp == 4)
        Yuy2Rows<4>(src, srcStep, width, height, dst);
    else
        Yuy2Rows<3>(src, srcStep, width, height, dst);
}

void BgrToBgr(const std::uint8_t* src, std::ptrdiff_t srcStep, int srcBpp, int width, int height,
              std::uint8_t* dst, int dstBpp) {
    const std::size_t stride = Stride(width, dstBpp);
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

bool JpegToBgr(const std::uint8_t* jpeg, std::size_t length, int width, int height,
               std::uint8_t* dst, int dstBpp) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.output_message = Quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg, static_cast<unsigned long>(length));
    // The rows below are placed by width and height, so an image with other dimensions is refused
    // before a row is written.
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || int(cinfo.image_width) != width ||
        int(cinfo.image_height) != height) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = dstBpp == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = Stride(width, dstBpp);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = dst + std::size_t(height - 1 - int(cinfo.output_scanline)) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace dshow::pixels
