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
// A non-empty `comment` (at most MaxCommentSize bytes) goes into a COM marker
// after the headers; without one the file is exactly libjpeg's default.
bool encodeToFd(const Pixels& pixels, int quality, int fd, int* error, char* message,
                std::size_t messageSize, const char* comment = nullptr,
                std::size_t commentSize = 0);

// The most a COM marker holds (its length field counts itself).
inline constexpr std::size_t MaxCommentSize = 65533;

} // namespace jpegcodec
