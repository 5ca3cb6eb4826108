// The GUI side of frame grabbing: arming the callback for one sample, turning the
// copied sample into a TCapturedBitmap for OnBitmapGrabbed, and OnFrameRendered.
#include "VCapMedia.h"

#include "FrameBitmap.h"
#include "Utils.h"

#include <memory>

bool TVideoCapture::GrabFrame() {
    const bool armed = FSampleGrabber && FWantBitmaps && (FPreviewing || FCapturing);
    FGrabberCB->setWantFrame(armed);
    return armed;
}

void TVideoCapture::WMBitmapReady(WPARAM wParam) {
    try {
        if (!FGrabberCB || wParam != reinterpret_cast<WPARAM>(FGrabberCB.get()))
            return;
        if (!FSampleGrabber || !FGrabFormat)
            return;
        // Freed when this handler ends, whatever the event handler does.
        std::unique_ptr<TCapturedBitmap> bitmap = makeFrameBitmap(*FGrabFormat, *FGrabberCB);
        if (bitmap && OnBitmapGrabbed)
            OnBitmapGrabbed(bitmap.get());
    } catch (...) {
        // Nothing a grab does may reach the message loop; the caller learns of a
        // failed grab by the missing event.
    }
}

void TVideoCapture::WMFrameRendered() {
    if (OnFrameRendered)
        OnFrameRendered(this);
}
