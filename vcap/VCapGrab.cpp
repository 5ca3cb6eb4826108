// The GUI side of frame grabbing: arming the callback for one sample, turning the
// copied sample into a TCapturedBitmap for OnBitmapGrabbed, and OnFrameRendered.
#include "VCap.h"

#include "Utils.h"

#include "platform/vcl/dib.h"

#include <cstring>
#include <memory>

bool TVideoCapture::GrabFrame() {
    const bool armed = FSampleGrabber && FWantBitmaps && (FPreviewing || FCapturing);
    FGrabberCB->SetWantFrame(armed);
    return armed;
}

namespace {

TPixelFormat PixelFormatOfBitCount(int bitCount, TPixelFormat otherwise) {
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

// The frame header of the connection's format block, copied out; false for a
// format type that carries none.
bool FrameHeaderOf(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER& header) {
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

} // namespace

void TVideoCapture::WMBitmapReady(WPARAM wParam) {
    try {
        if (!FGrabberCB || wParam != reinterpret_cast<WPARAM>(FGrabberCB.get()))
            return;
        if (!FSampleGrabber)
            return;
        AM_MEDIA_TYPE mt{};
        if (FSampleGrabber->GetConnectedMediaType(&mt) != S_OK) {
            FreeMediaType(mt);
            return;
        }
        BITMAPINFO info{};
        const bool haveHeader = FrameHeaderOf(mt, info.bmiHeader);
        FreeMediaType(mt);
        if (!haveHeader)
            return;
        const BITMAPINFOHEADER& h = info.bmiHeader;
        const std::size_t needed = DibImageSize(h);
        if (needed == 0 || h.biWidth <= 0)
            return; // no picture to make of this header

        auto bitmap = std::make_unique<TCapturedBitmap>();
        bitmap->SetPixelFormat(PixelFormatOfBitCount(h.biBitCount, bitmap->PixelFormat()));
        // A top-down frame (negative height) is delivered upright with its true
        // height: the drawing below reads its rows in top-down order.
        const int width = h.biWidth;
        const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        bitmap->SetWidth(width);
        bitmap->SetHeight(height);

        int drawn = 0;
        FGrabberCB->Lock();
        try {
            // A buffer shorter than the picture its header describes (or an empty
            // one) is not drawn: the drawing would read past its end.
            if (FGrabberCB->BufferSize() != 0 && FGrabberCB->BufferSize() >= needed)
                drawn = StretchDIBits(bitmap->Canvas()->Handle(), 0, 0, width, height, 0, 0, width,
                                      height, FGrabberCB->Buffer(), &info,
                                      h.biClrUsed == 0 ? DIB_RGB_COLORS : DIB_PAL_COLORS, SRCCOPY);
        } catch (...) {
            drawn = 0;
        }
        FGrabberCB->Unlock();

        if (drawn != 0 && OnBitmapGrabbed)
            OnBitmapGrabbed(bitmap.get());
    } catch (...) {
        // Nothing a grab does may reach the message loop; the caller learns of a
        // failed grab by the missing event.
    }
}

void TVideoCapture::WMFrameRendered() {
    Fire(OnFrameRendered);
}
