// The fake camera's frames: see camera_frames.h.
#include "camera_frames.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

#include <jpeglib.h>

namespace kcam {

// Compresses packed RGB rows to a JPEG in memory with libjpeg, and keeps one Frames object for
// each format and size. The input must hold w * h * 3 bytes.
std::vector<std::uint8_t> encodeJpeg(const std::vector<std::uint8_t>& rgb, int w, int h) {
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    // The error manager must be in place before the compressor is created, as creation can already
    // report errors.
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&ci, &out, &size);
    ci.image_width = unsigned(w);
    ci.image_height = unsigned(h);
    ci.input_components = 3;
    ci.in_color_space = JCS_RGB;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, 90, TRUE);
    jpeg_start_compress(&ci, TRUE);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t(ci.next_scanline) * w * 3]);
        jpeg_write_scanlines(&ci, &row, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    // Copied before the free: libjpeg allocated the buffer, and destroying the compressor does not
    // release it.
    std::vector<std::uint8_t> jpeg(out, out + size);
    free(out);
    return jpeg;
}

Frames& framesOf(Fmt fmt, Size size) {
    static std::map<std::tuple<int, int, int>, std::unique_ptr<Frames>> all;
    // A new key starts with a null pointer, which triggers the creation below. Returned references
    // stay valid as the map grows.
    auto& frames = all[{int(fmt), size.w, size.h}];
    if (!frames)
        frames = std::make_unique<Frames>(fmt, size);
    return *frames;
}

} // namespace kcam
