// A compressed camera frame (MJPG) through the colour converter into RGB24 or
// RGB32. The first byte picks the output depth and whether the connection's size
// is the frame's own (usual) or another one; the rest is the frame. A frame the
// decoder accepts must come out whole.
#include "platform/dshow/uuids.h"
#include "tests/fuzz/converter_rig.h"
#include "tests/fuzz/fuzz_check.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct HeaderError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// The size in the frame's own header, or false when it has none.
bool headerSize(const std::uint8_t* data, std::size_t size, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    HeaderError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<HeaderError*>(c->err)->jump, 1);
    };
    err.mgr.output_message = [](j_common_ptr) {};
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    const bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    *width = int(cinfo.image_width);
    *height = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t control = data[0];
    const std::uint8_t* frame = data + 1;
    const std::size_t length = size - 1;
    int width = 64, height = 48;
    headerSize(frame, length, &width, &height);
    if (control & 2)
        width += 1 + (control >> 4);
    // Larger pictures only cost time: the decoder's work grows with the area, not
    // with the bytes given.
    if (width <= 0 || height <= 0 || width > 2048 || height > 2048)
        return 0;
    const int outBits = control & 1 ? 32 : 24;
    const dshow::MediaType type = dshow::MediaType::video(MEDIASUBTYPE_MJPG, width, height, 24,
                                                          333333, MEDIASUBTYPE_MJPG.Data1, 0);
    fuzzrig::ConverterRig rig(type, outBits);
    FUZZ_CHECK(rig.connected());
    FUZZ_CHECK(rig.feed(frame, length) == S_OK);
    FUZZ_CHECK(rig.deliveredWholeFrames());
    return 0;
}
