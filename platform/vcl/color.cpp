// Resolution of colours to RGB: system colours come from a fixed classic palette
// so that pictures drawn with them look the same on every desktop theme.
#include "color.h"

TColor ColorToRGB(TColor color) {
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) != 0xFF000000u)
        return color & 0x00FFFFFF;
    switch (color & 0xFF) {
    case 0:
        return RGB(200, 200, 200); // scroll bar
    case 1:
        return RGB(0, 0, 0); // desktop
    case 4:
        return RGB(240, 240, 240); // menu
    case 5:
        return RGB(255, 255, 255); // window
    case 6:
        return RGB(100, 100, 100); // window frame
    case 7:
        return RGB(0, 0, 0); // menu text
    case 8:
        return RGB(0, 0, 0); // window text
    case 13:
        return RGB(0, 120, 215); // highlight
    case 14:
        return RGB(255, 255, 255); // highlight text
    case 15:
        return RGB(240, 240, 240); // button face
    case 16:
        return RGB(160, 160, 160); // button shadow
    case 17:
        return RGB(109, 109, 109); // grey text
    case 18:
        return RGB(0, 0, 0); // button text
    case 20:
        return RGB(255, 255, 255); // button highlight
    case 24:
        return RGB(255, 255, 225); // info background
    default:
        return RGB(0, 0, 0);
    }
}

QColor toQColor(TColor color) {
    TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor fromQColor(const QColor& color) {
    return RGB(color.red(), color.green(), color.blue());
}

std::uint32_t toQRgb(TColor color) {
    TColor c = ColorToRGB(color);
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           static_cast<std::uint32_t>(GetBValue(c));
}
