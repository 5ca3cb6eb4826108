// Pen, brush and font of a canvas: plain settings read at each drawing call.
#pragma once

#include "color.h"

#include <QFlags>
#include <QString>

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// How the pen's colour meets the picture: copy, or the raster operations that
// let a line be drawn twice to vanish again.
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Pixels per inch that point sizes are converted with; pictures do not depend on
// the screen's density, so the classic 96 is fixed.
inline constexpr int FontPixelsPerInch = 96;

class TFont {
public:
    QString Name = QStringLiteral("MS Sans Serif");
    TColor Color = clWindowText;
    TFontStyles Style;

    // Size in points; setting it sets the pixel height and back.
    int Size() const;
    void SetSize(int points);
    // Character height in pixels, negative as the platform stores it; a positive
    // value is a cell height and is used the same way here.
    int Height() const { return height_; }
    void SetHeight(int height) { height_ = height; }
    int pixelHeight() const { return height_ < 0 ? -height_ : height_; }

private:
    int height_ = -11; // 8 points
};
