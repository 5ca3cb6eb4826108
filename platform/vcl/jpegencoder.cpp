// libjpeg with a destination that writes to a descriptor through a 64 KiB buffer.
// The library reports fatal errors through error_exit, which must not return: it
// jumps back to encodeToFd. Only plain data lives between setjmp and longjmp.
#include "jpegencoder.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unistd.h>

#include <jpeglib.h>

namespace jpegcodec {

namespace {

constexpr std::size_t BufferSize = 65536;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int error; // errno of a failed write, 0 for a library error
};

struct Destination {
    jpeg_destination_mgr base;
    int fd;
    JOCTET buffer[BufferSize];
};

void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void silent(j_common_ptr, int) {}

bool writeAll(int fd, const JOCTET* data, std::size_t size, int* error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = BufferSize;
}

void fail(j_compress_ptr cinfo, int error) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->error = error;
    std::longjmp(err->jump, 1);
}

boolean emptyBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    int error = 0;
    if (!writeAll(dest->fd, dest->buffer, BufferSize, &error))
        fail(cinfo, error);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = BufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    int error = 0;
    if (!writeAll(dest->fd, dest->buffer, BufferSize - dest->base.free_in_buffer, &error))
        fail(cinfo, error);
}

} // namespace

bool encodeToFd(const Pixels& pixels, int quality, int fd, int* error, char* message,
                std::size_t messageSize, const char* comment, std::size_t commentSize) {
    // The heap holds what outlives a longjmp; nothing here has a destructor.
    static_assert(std::is_trivially_destructible_v<Destination>);
    jpeg_compress_struct cinfo;
    ErrorManager err;
    auto* dest = static_cast<Destination*>(std::malloc(sizeof(Destination)));
    if (!dest) {
        *error = ENOMEM;
        return false;
    }
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = errorExit;
    err.base.emit_message = silent;
    err.error = 0;
    if (setjmp(err.jump)) {
        if (message && messageSize > 0) {
            char text[JMSG_LENGTH_MAX] = {0};
            if (err.error == 0)
                (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), text);
            std::snprintf(message, messageSize, "%s", text);
        }
        *error = err.error != 0 ? err.error : EIO;
        jpeg_destroy_compress(&cinfo);
        std::free(dest);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest->fd = fd;
    dest->base.init_destination = initDestination;
    dest->base.empty_output_buffer = emptyBuffer;
    dest->base.term_destination = termDestination;
    cinfo.dest = &dest->base;

    cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
    cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
    // The library converts each layout to the same YCbCr samples, so the bytes
    // written do not depend on how the caller's pixels are laid out.
    const bool padded = pixels.components == 4;
    cinfo.input_components = padded ? 4 : 3;
    cinfo.in_color_space =
        padded ? (pixels.bgr ? JCS_EXT_BGRX : JCS_EXT_RGBX) : (pixels.bgr ? JCS_EXT_BGR : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (comment && commentSize > 0)
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment),
                          static_cast<unsigned int>(std::min(commentSize, MaxCommentSize)));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            pixels.bits + pixels.bytesPerLine * static_cast<std::ptrdiff_t>(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(dest);
    *error = 0;
    return true;
}

} // namespace jpegcodec
