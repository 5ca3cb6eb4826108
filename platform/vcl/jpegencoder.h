// Baseline colour JPEG encoding through libjpeg with its default settings at a
// given quality, written straight to an open file descriptor.
#pragma once

#include <cstddef>

namespace jpegcodec {

struct Pixels {
    const unsigned char* bits; // top row first
    int width;
    int height;
    std::ptrdiff_t bytesPerLine;
    bool bgr;           // B,G,R byte order (true) or R,G,B
    int components = 3; // 4: a padding byte follows each pixel (B,G,R,X when bgr)
};

// Encodes and writes; false on failure with `error` set to an errno value (EIO
// when the library itself failed) and `message` to the library's text, if any.
bool encodeToFd(const Pixels& pixels, int quality, int fd, int* error, char* message,
                std::size_t messageSize);

} // namespace jpegcodec
