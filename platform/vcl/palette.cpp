// Palettes of the low-depth formats, built once.
#include "palette.h"

namespace palette {

// Reports file depths and snaps images to the fixed low-depth palettes. toIndexed takes its table
// from colorTable, whose lists are static locals built on the first call and shared by reference
// afterwards. bitsPerPixel counts pf15bit as 16, and pfDevice, pf32bit and pfCustom all fall to
// 32.
int bitsPerPixel(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

static QList<QRgb> classic16() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

const QList<QRgb>& colorTable(TPixelFormat format) {
    static const QList<QRgb> none;
    static const QList<QRgb> mono{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    static const QList<QRgb> sixteen = classic16();
    // Order fixes the indices: 0-15 classic, 16-231 the cube, 232-255 the greys. 16 + 216 + 24 =
    // 256 fills an 8-bit index exactly.
    static const QList<QRgb> full = [] {
        QList<QRgb> t = classic16();
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t.append(qRgb(r * 51, g * 51, b * 51));
        // Greys run from 8 to 238 in steps of 10; black and white are already present.
        for (int i = 0; i < 24; ++i)
            t.append(qRgb(8 + i * 10, 8 + i * 10, 8 + i * 10));
        return t;
    }();
    switch (format) {
    case pf1bit:
        return mono;
    case pf4bit:
        return sixteen;
    case pf8bit:
        return full;
    default:
        return none;
    }
}

QImage toIndexed(const QImage& image, TPixelFormat format) {
    // These flags avoid error diffusion, so equal pixels get equal indices.
    return image.convertToFormat(QImage::Format_Indexed8, colorTable(format),
                                 Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace palette
