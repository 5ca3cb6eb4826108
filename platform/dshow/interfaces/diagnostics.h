// What tests may observe of the framework's own filters, through QueryInterface:
// the renderer's counts and widget. Not used by the program.
#pragma once

#include "platform/dshow/interfaces/filters.h"

class QWidget;

struct IVideoRendererDiagnostics : IUnknown {
    static constexpr IID iid{
        0x3B0F6C1E, 0x52A4, 0x4E0B, {0x9D, 0x21, 0x6A, 0x7C, 0x0E, 0x4B, 0x11, 0xD3}};
    // Samples received / frames painted so far. Any thread.
    virtual LONG framesReceived() = 0;
    virtual LONG framesPainted() = 0;
    // The first byte of the frame buffer painted last (null before the first
    // paint): tells a test whether the widget painted the very buffer a stage
    // wrote or a copy of it. Any thread.
    virtual const void* lastPaintedFrame() = 0;
    // The widget that paints the frames (null once it has been destroyed with its
    // owner). GUI thread.
    virtual QWidget* widget() = 0;
};
