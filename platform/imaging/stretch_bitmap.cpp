// TBitmap overload of Stretch: resample the backing pictures, then hand the
// result to the target as its pf32bit picture.
#include "platform/imaging/stretch_bitmap.h"

#include "platform/vcl/bitmap.h"

bool Stretch(int NewWidth, int NewHeight, int Filter, double Radius, TBitmap* Source,
             TBitmap* Target) {
    if (Source == nullptr || Target == nullptr || Source->Empty())
        return false;
    QImage result;
    if (!Stretch(NewWidth, NewHeight, Filter, Radius, Source->Image(), result))
        return false;
    Target->setImage(result, pf32bit);
    return true;
}
