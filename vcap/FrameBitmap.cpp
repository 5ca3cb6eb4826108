// The drawing of a copied frame: one StretchDIBits call under the callback's lock.
#include "FrameBitmap.h"

#include "Utils.h"

#include "platform/dshow/uuids.h"

#include <cstddef>
#include <cstring>
#include <mutex>

bool frameHeaderOf(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER& header) {
    std::size_t offset = 0;
    if (SameGUID(mt.formattype, FORMAT_VideoInfo))
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
    else if (SameGUID(mt.formattype, FORMAT_VideoInfo2))
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    else
        return false;
    if (!mt.pbFormat || mt.cbFormat < offset + sizeof(BITMAPINFOHEADER))
        return false;
    std::memcpy(&header, mt.pbFormat + offset, sizeof header);
    return true;
}

TPixelFormat pixelFormatOfBitCount(int bitCount, TPixelFormat otherwise) {
    switch (bitCount) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 15:
        return pf15bit;
    case 16:
        return pf16bit;
    case 24:
        return pf24bit;
    case 32:
        return pf32bit;
    default:
        return otherwise;
    }
}

std::unique_ptr<TCapturedBitmap> makeFrameBitmap(const BITMAPINFO& info, TSampleGrabberCB& source) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    const std::size_t needed = dibImageSize(h);
    if (needed == 0 || h.biWidth <= 0)
        return nullptr;

    auto bitmap = std::make_unique<TCapturedBitmap>();
    bitmap->SetPixelFormat(pixelFormatOfBitCount(h.biBitCount, bitmap->PixelFormat()));
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // The drawing below covers every pixel, so the picture needs no fill.
    bitmap->setSizeForOverwrite(width, height);

    int drawn = 0;
    try {
        // The drawing reads the whole picture the header describes, so a shorter
        // copy is not drawn at all.
        const std::lock_guard lock(source);
        if (source.bufferSize() != 0 && source.bufferSize() >= needed)
            drawn = StretchDIBits(bitmap->Canvas()->Handle(), 0, 0, width, height, 0, 0, width,
                                  height, source.buffer(), &info,
                                  h.biClrUsed == 0 ? DIB_RGB_COLORS : DIB_PAL_COLORS, SRCCOPY);
    } catch (...) {
        drawn = 0; // the lock is already given back
    }
    if (drawn == 0)
        return nullptr;
    return bitmap;
}
