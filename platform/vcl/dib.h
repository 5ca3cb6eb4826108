// StretchDIBits, the platform's call that draws a device-independent bitmap (a
// BITMAPINFOHEADER and its pixel rows) onto a drawing surface, scaling it to the
// destination rectangle. Here the surface is a canvas handle. GUI thread only.
#pragma once

#include "canvas.h"
#include "platform/types/bitmap_header.h"

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Bytes of one row of a DIB: padded to four bytes. 0 for an unusable width.
std::size_t dibStride(const BITMAPINFOHEADER& header);
// Bytes of the whole pixel array the header describes (stride times |height|);
// callers holding a buffer compare its length with this before drawing.
std::size_t dibImageSize(const BITMAPINFOHEADER& header);

// Draws the source rectangle of the DIB onto the destination rectangle of the
// canvas behind `hdc`, scaled by nearest pixel (a negative destination size
// mirrors). Rows are bottom-up when biHeight > 0 (ySrc then counts from the
// bottom row) and top-down when biHeight < 0. Supported:
// 24 and 32 bits per pixel, BI_RGB (32 bits also with the B,G,R bit fields),
// DIB_RGB_COLORS and SRCCOPY. Returns the number of rows drawn, 0 on failure
// (unknown handle, unsupported header, empty rectangles). The bits must hold
// dibImageSize(header) bytes.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
