// Small helpers for the framework's own media-type records: copies into task
// memory and their release. (The program above has its own FreeMediaType and
// DeleteMediaType; these live in namespace dshow so the two never clash.)
#pragma once

#include "platform/dshow/mediatype.h"

namespace dshow {

// Frees the format block (task memory) when cbFormat is not 0 and releases pUnk;
// the record stays. The capture control's FreeMediaType is this.
void freeMediaTypeContents(AM_MEDIA_TYPE& mt);
// freeMediaTypeContents, then frees the record itself; null does nothing.
void deleteMediaTypeRecord(AM_MEDIA_TYPE* pmt);
// Copies src into *dst with a format block of its own in task memory. E_OUTOFMEMORY.
HRESULT copyMediaTypeTo(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE& src);
// A new task-memory record copied from src (null when out of memory).
AM_MEDIA_TYPE* createMediaTypeCopy(const AM_MEDIA_TYPE& src);

// The BITMAPINFOHEADER of a VideoInfo or VideoInfo2 type, null for any other.
const BITMAPINFOHEADER* bitmapHeaderOf(const AM_MEDIA_TYPE& mt);
// AvgTimePerFrame of a VideoInfo or VideoInfo2 type, 0 for any other.
REFERENCE_TIME frameIntervalOf(const AM_MEDIA_TYPE& mt);

} // namespace dshow
