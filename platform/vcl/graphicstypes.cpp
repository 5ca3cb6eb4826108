// Point sizes and pixel heights of fonts, converted at the fixed 96 pixels per inch.
#include "graphicstypes.h"

int TFont::Size() const {
    // Rounded, as the platform reports 8 for an 11-pixel font.
    return (pixelHeight() * 72 + FontPixelsPerInch / 2) / FontPixelsPerInch;
}

void TFont::SetSize(int points) {
    height_ = -((points * FontPixelsPerInch + 36) / 72);
}
