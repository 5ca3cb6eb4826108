// Stretch for the form toolkit's bitmaps: the same resampling, the target
// becoming a pf32bit bitmap of exactly the requested size.
#pragma once

#include "platform/imaging/stretch.h"

class TBitmap;

// Resamples Source into target (see the QImage overload). Returns false and
// leaves Target untouched when either is null, Source is empty, a size is not
// positive or Filter is unknown. Source and Target may be the same bitmap.
bool Stretch(int NewWidth, int NewHeight, int Filter, double Radius, TBitmap* Source,
             TBitmap* Target);
