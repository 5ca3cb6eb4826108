// Layout writers of the simulated devices. Rows of RGB DIBs are bottom-up BGR,
// padded to four bytes; YUY2 uses BT.601 studio range.
#include "platform/dshow/devices/sim/picture.h"

#include "platform/dshow/devices/dv_frame.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace devices {

namespace {

std::uint8_t clamp255(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Rounds the row's bits up to whole 32-bit words, as DIB rows require. A 5-pixel row at 24 bits
// has 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes for 15 bytes of pixels.
std::size_t dibStride(int width, int bitCount) {
    return ((std::size_t(width) * bitCount + 31) / 32) * 4;
}

// Fixed-point weights scaled by 256, with 128 added for rounding. The luma weights sum to 220, so
// white gives 56228 / 256 + 16 = 235 and black gives 16. Each chroma row sums to zero, so any grey
// lands on 128.
void rgbToYuv(const std::uint8_t* p, int* y, int* u, int* v) {
    *y = (66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16;
    *u = (-38 * p[0] - 74 * p[1] + 112 * p[2] + 128) / 256 + 128;
    *v = (112 * p[0] - 94 * p[1] - 18 * p[2] + 128) / 256 + 128;
}

// The length is capped at the capacity instead of being refused: 640 x 480 asks for 38464 bytes,
// and a smaller buffer is simply filled.
std::size_t opaqueBytes(const FrameFormat& format, std::uint8_t* out, std::size_t capacity) {
    // Roughly what a compressed frame of this size weighs; content changes with the
    // frame so nothing can mistake two frames for one.
    std::size_t n =
        std::min<std::size_t>(capacity, std::size_t(format.width) * format.height / 8 + 64);
    static std::uint32_t seed = 12345;
    // The stored seed moves on with each call while the loop works on a copy, so the next call
    // starts from another value however many bytes this one wrote.
    std::uint32_t s = seed += 0x9E3779B9u;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        out[i] = static_cast<std::uint8_t>(s >> 24);
    }
    return n;
}

struct JpegError {
    // Must stay the first member: libjpeg only knows the address of mgr, and jpegErrorExit casts
    // that address back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// hands control back to encodeJpeg, which then reports 0.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

} // namespace

std::size_t encodeJpeg(const std::uint8_t* rgb, int width, int height, int quality,
                       std::uint8_t* out, std::size_t capacity) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    unsigned char* buffer = out;
    unsigned long size = capacity;
    // Set before the first libjpeg call that can fail, as a jump needs a live target. setjmp
    // yields 0 on the way in and 1 after an error. Keep objects with destructors out of the code
    // below, since longjmp does not run them.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        if (buffer != out)
            std::free(buffer);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg starts writing in out itself; if that fills up, it allocates a larger block and goes
    // on there. The final address and length reach buffer and size when compression finishes.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, because the defaults are derived from it.
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantisation tables within the 8-bit range that baseline JPEG demands.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's non-const row type; the compressor reads the row.
        // next_scanline is advanced by the write call, which is what ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last bytes and settles size, so size must not be read before this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::size_t written = size;
    if (buffer != out) {
        // libjpeg outgrew our buffer and made its own.
        written = size <= capacity ? size : 0;
        // A stream that exactly fills out can already have made libjpeg move to its own block, yet
        // it still fits and is copied back. A longer one is dropped whole, as a truncated JPEG
        // would be of no use.
        if (written)
            std::memcpy(out, buffer, written);
        std::free(buffer);
    }
    return written;
}

// Dimensions come from the picture, while format picks the layout; only the opaque fallback sizes
// itself from format. The uncompressed layouts check the full size before writing, so a refusal
// leaves out untouched.
std::size_t writePicture(const RgbPicture& picture, const FrameFormat& format, std::uint8_t* out,
                         std::size_t capacity) {
    const int w = picture.width;
    const int h = picture.height;
    const std::uint8_t* rgb = picture.rgb.data();
    if (format.subtype == MEDIASUBTYPE_RGB24 || format.subtype == MEDIASUBTYPE_RGB32) {
        const int bpp = format.subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
        const std::size_t stride = dibStride(w, bpp * 8);
        if (capacity < stride * h)
            return 0;
        for (int y = 0; y < h; ++y) {
            // Flips the picture: with 480 rows, source row 0 goes to DIB row 479.
            std::uint8_t* dst = out + std::size_t(h - 1 - y) * stride;
            const std::uint8_t* src = rgb + std::size_t(y) * w * 3;
            for (int x = 0; x < w; ++x) {
                dst[x * bpp + 0] = src[x * 3 + 2];
                dst[x * bpp + 1] = src[x * 3 + 1];
                dst[x * bpp + 2] = src[x * 3 + 0];
                if (bpp == 4)
                    dst[x * bpp + 3] = 0;
            }
            // Clears the row's padding so that equal pictures give equal bytes. For RGB32 the
            // length is zero, as its rows are always aligned.
            std::memset(dst + std::size_t(w) * bpp, 0, stride - std::size_t(w) * bpp);
        }
        return stride * h;
    }
    if (format.subtype == MEDIASUBTYPE_YUY2) {
        const std::size_t stride = std::size_t(w) * 2;
        if (capacity < stride * h)
            return 0;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* dst = out + std::size_t(y) * stride;
            const std::uint8_t* src = rgb + std::size_t(y) * w * 3;
            for (int x = 0; x + 1 < w; x += 2) {
                int y0, u0, v0, y1, u1, v1;
                rgbToYuv(src + x * 3, &y0, &u0, &v0);
                rgbToYuv(src + x * 3 + 3, &y1, &u1, &v1);
                dst[x * 2 + 0] = clamp255(y0);
                // Two neighbouring pixels share one U and one V, so their chroma is averaged while
                // each keeps its own luma.
                dst[x * 2 + 1] = clamp255((u0 + u1) / 2);
                dst[x * 2 + 2] = clamp255(y1);
                dst[x * 2 + 3] = clamp255((v0 + v1) / 2);
            }
        }
        return stride * h;
    }
    if (format.subtype == MEDIASUBTYPE_MJPG)
        return encodeJpeg(rgb, w, h, 85, out, capacity);
    if (format.subtype == MEDIASUBTYPE_dvsd)
        return dv::encode(rgb, w, h, out, capacity);
    return opaqueBytes(format, out, capacity);
}

// Formats other than RGB24 and YUY2, RGB32 included, are first expanded to RGB through the tint
// and then handed to writePicture.
std::size_t writeGreyPicture(const std::uint8_t* grey, int w, int h, const std::uint8_t* lutR,
                             const std::uint8_t* lutG, const std::uint8_t* lutB,
                             const FrameFormat& format, std::uint8_t* out, std::size_t capacity) {
    if (format.subtype == MEDIASUBTYPE_RGB24) {
        const std::size_t stride = dibStride(w, 24);
        if (capacity < stride * h)
            return 0;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* dst = out + std::size_t(h - 1 - y) * stride;
            const std::uint8_t* src = grey + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                const std::uint8_t g = src[x];
                dst[0] = lutB[g];
                dst[1] = lutG[g];
                dst[2] = lutR[g];
                dst += 3;
            }
        }
        return stride * h;
    }
    if (format.subtype == MEDIASUBTYPE_YUY2) {
        // A tint has constant chroma for every grey level up to a scale; take it from
        // mid-grey, and luma straight from the plane through the tint's green.
        int y0, u, v;
        const std::uint8_t mid[3] = {lutR[128], lutG[128], lutB[128]};
        rgbToYuv(mid, &y0, &u, &v);
        const std::size_t stride = std::size_t(w) * 2;
        if (capacity < stride * h)
            return 0;
        // Converting the 256 possible levels once replaces a conversion for each pixel, 307200 of
        // them at 640 x 480.
        std::uint8_t lumaLut[256];
        for (int g = 0; g < 256; ++g) {
            const std::uint8_t p[3] = {lutR[g], lutG[g], lutB[g]};
            int yy, uu, vv;
            rgbToYuv(p, &yy, &uu, &vv);
            lumaLut[g] = clamp255(yy);
        }
        for (int y = 0; y < h; ++y) {
            std::uint8_t* dst = out + std::size_t(y) * stride;
            const std::uint8_t* src = grey + std::size_t(y) * w;
            for (int x = 0; x + 1 < w; x += 2) {
                dst[x * 2 + 0] = lumaLut[src[x]];
                dst[x * 2 + 1] = clamp255(u);
                dst[x * 2 + 2] = lumaLut[src[x + 1]];
                dst[x * 2 + 3] = clamp255(v);
            }
        }
        return stride * h;
    }
    RgbPicture rgb;
    rgb.width = w;
    rgb.height = h;
    rgb.rgb.resize(std::size_t(w) * h * 3);
    for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i) {
        rgb.rgb[i * 3 + 0] = lutR[grey[i]];
        rgb.rgb[i * 3 + 1] = lutG[grey[i]];
        rgb.rgb[i * 3 + 2] = lutB[grey[i]];
    }
    return writePicture(rgb, format, out, capacity);
}

RgbPicture testPattern(int width, int height, double phase) {
    static const std::uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                            {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                            {0, 0, 255},     {16, 16, 16}};
    RgbPicture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(std::size_t(width) * height * 3);
    // The remainder wraps phase 1 back to column 0; at 640 wide, phase 0.5 gives column 320. The
    // max avoids a division by zero for an empty width.
    const int marker = static_cast<int>(phase * width) % std::max(width, 1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.rgb.data() + std::size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // Eight equal bars: at width 640, x = 79 gives bar 0 and x = 80 gives bar 1. As x
            // stays below width, the index ends at 7.
            const std::uint8_t* c = bars[x * 8 / width];
            std::uint8_t* px = row + x * 3;
            // The bottom quarter, from row 360 of 480, is a grey ramp from 0 to 255 that the
            // marker leaves alone.
            if (y >= height * 3 / 4) {
                const std::uint8_t g = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
                px[0] = px[1] = px[2] = g;
            } else {
                px[0] = c[0];
                px[1] = c[1];
                px[2] = c[2];
            }
            if (std::abs(x - marker) < 2 && y < height * 3 / 4)
                px[0] = px[1] = px[2] = 128;
        }
    }
    // The identifying pixels: red, green, blue, white, black.
    static const std::uint8_t first[5][3] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};
    // Written last so that neither the bars nor the marker, which covers columns 0 and 1 at phase
    // 0, can hide them.
    for (int i = 0; i < 5 && i < width; ++i)
        std::memcpy(p.rgb.data() + i * 3, first[i], 3);
    return p;
}

} // namespace devices
