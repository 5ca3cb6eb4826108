// Turning the frame the grabber callback copied into a TCapturedBitmap.
#pragma once

#include "vcap/CapturedBitmap.h"
#include "vcap/SampleGrabberCB.h"

#include "platform/vcl/dib.h"

#include <memory>

// Copies the frame header out of a VideoInfo or VideoInfo2 format block; false
// for any other format type or a block too short to hold it.
bool frameHeaderOf(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER& header);

// The pixel format of a header's bit count (1, 4, 8, 15, 16, 24, 32), else `otherwise`.
TPixelFormat pixelFormatOfBitCount(int bitCount, TPixelFormat otherwise);

// A bitmap of the header's size and pixel format holding the callback's copied
// frame, drawn with the callback's lock held for the one drawing call only. Null
// when nothing can be delivered: an empty buffer, a buffer shorter than the picture
// the header describes, a header without a usable picture, or a failed drawing.
// A top-down frame (negative height) comes out upright with its positive height.
std::unique_ptr<TCapturedBitmap> makeFrameBitmap(const BITMAPINFO& info, TSampleGrabberCB& source);
