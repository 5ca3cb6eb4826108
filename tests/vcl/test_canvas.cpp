// Canvas drawing on bitmaps of every drawable pixel format: exact line ends, pen
// modes (a line drawn twice in XOR vanishes), rectangles, ellipses, text boxes,
// copies and single pixels.
#include "picture_helpers.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/rasterops.h"

#include <gtest/gtest.h>

using namespace vcltest;

namespace {

// Draws on small bitmaps through TCanvas and compares single pixels with colours worked out by
// hand, with patternColor or with a copy of the image taken beforehand. Most tests get their
// bitmap from makeBitmap, which sets the format before the size and paints the test pattern only
// on request, so a plain bitmap starts white. The caller owns the bitmap and must keep it alive
// while using the raw canvas pointer taken from it. Pen, brush and pen position stay set on a
// canvas between calls, so the order of the steps within a test matters.
std::unique_ptr<TBitmap> makeBitmap(TPixelFormat format, int w, int h, bool pattern) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    if (pattern)
        fillPattern(*b);
    return b;
}

// Carries only the pixel format: each TEST_P on this fixture runs once for every format in the
// INSTANTIATE_TEST_SUITE_P list.
class CanvasFormats : public ::testing::TestWithParam<TPixelFormat> {};

} // namespace

TEST(Colors, AreBgrWordsAndSystemColorsResolve) {
    EXPECT_EQ(clRed, 0x0000FF);
    EXPECT_EQ(clLime, 0x00FF00);
    EXPECT_EQ(clBlue, 0xFF0000);
    EXPECT_EQ(clYellow, 0x00FFFF);
    EXPECT_EQ(clAqua, 0xFFFF00);
    EXPECT_EQ(clFuchsia, 0xFF00FF);
    // Red sits in the low byte and blue in the high one, the reverse of the usual RRGGBB notation.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(toQColor(clRed), QColor(255, 0, 0));
}

TEST(Fonts, PointsAndPixelHeightsConvertAt96PerInch) {
    TFont f;
    // A negative height is the point size times 96 / 72, rounded: 8 points give 10.67, so -11, and
    // 14 points give 18.67, so -19. Going back, 11 * 72 / 96 = 8.25 gives 8 again.
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(14);
    EXPECT_EQ(f.Height(), -19);
    EXPECT_EQ(f.Size(), 14);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 12);
}

TEST_P(CanvasFormats, LinesLeaveOutTheirEndPoint) {
    auto b = makeBitmap(GetParam(), 20, 12, false);
    TCanvas* c = b->Canvas();
    c->Pen.Color = clRed;
    c->MoveTo(0, 5);
    // The end lies one past the last column, so column 19 is still drawn.
    c->LineTo(20, 5); // the whole width, as a grid line is drawn
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(c->Pixels[x][5], clRed) << x;
    EXPECT_EQ(c->Pixels[0][4], clWhite);

    c->Pen.Color = clBlue;
    c->MoveTo(2, 0);
    c->LineTo(5, 3);
    EXPECT_EQ(c->pixel(2, 0), clBlue);
    EXPECT_EQ(c->pixel(3, 1), clBlue);
    EXPECT_EQ(c->pixel(4, 2), clBlue);
    EXPECT_EQ(c->pixel(5, 3), clWhite) << "end point drawn";
    // The pen moves to the end point although that pixel is not painted, so a following LineTo
    // starts there without painting it twice.
    EXPECT_EQ(c->PenPos, Point(5, 3));
}

TEST_P(CanvasFormats, XorLineDrawnTwiceRestoresThePicture) {
    auto b = makeBitmap(GetParam(), 40, 30, true);
    // A deep copy, so the drawing below cannot change it.
    const QImage before = b->Image().copy();
    TCanvas* c = b->Canvas();
    c->Pen.Color = clRed;
    c->Pen.Mode = pmXor;
    c->MoveTo(3, 4);
    c->LineTo(37, 25);
    // Makes sure the first line left a mark; otherwise the final comparison would pass even if
    // nothing was ever drawn.
    EXPECT_NE(b->Image(), before);
    const TColor under = raster::readPixel(before, 3, 4);
    EXPECT_EQ(c->pixel(3, 4), raster::readPixel(before, 3, 4) ^ clRed) << under;
    c->MoveTo(3, 4);
    c->LineTo(37, 25);
    EXPECT_EQ(b->Image(), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, CanvasFormats, ::testing::Values(pf24bit, pf32bit, pfDevice));

TEST(Canvas, PenModesCombinePixelByPixel) {
    struct Case {
        TPenMode mode;
        TColor expected; // pen 0x0F0F33 over picture 0x3355F0
    };
    const TColor pen = 0x0F0F33, dst = 0x3355F0;
    // With these values pen ^ dst is 0x3C5AC3 and its inverse 0xC3A53C; pen & ~dst is 0x0C0A03.
    // Inverting also sets the bits above the 24 colour bits, hence the mask with 0xFFFFFF.
    const Case cases[] = {
        {pmCopy, pen},
        {pmXor, pen ^ dst},
        {pmNotXor, ~(pen ^ dst) & 0xFFFFFF},
        {pmMerge, pen | dst},
        {pmMask, pen & dst},
        {pmNot, ~dst & 0xFFFFFF},
        {pmNotCopy, ~pen & 0xFFFFFF},
        {pmMaskPenNot, pen & ~dst & 0xFFFFFF},
        {pmBlack, clBlack},
        {pmWhite, clWhite},
        {pmNop, dst},
    };
    for (const Case& k : cases) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(4, 1);
        b.Canvas()->Brush.Color = dst;
        // The picture colour is laid down before the pen mode under test is set.
        b.Canvas()->FillRect(Rect(0, 0, 4, 1));
        b.Canvas()->Pen.Color = pen;
        b.Canvas()->Pen.Mode = k.mode;
        b.Canvas()->MoveTo(0, 0);
        b.Canvas()->LineTo(2, 0);
        EXPECT_EQ(b.Canvas()->pixel(1, 0), k.expected) << "mode " << k.mode;
        // The line covers x = 0 and 1. Pixel 2 is its end point and must keep the picture colour
        // in every mode.
        EXPECT_EQ(b.Canvas()->pixel(2, 0), dst) << "mode " << k.mode;
    }
}

TEST(Canvas, RectangleOutlinesWithPenFillsWithBrushAndExcludesRightBottom) {
    auto b = makeBitmap(pf24bit, 20, 20, false);
    TCanvas* c = b->Canvas();
    c->Pen.Color = clRed;
    c->Brush.Color = clLime;
    // Covers x from 2 to 9 and y from 3 to 8, so (9, 8) is the last border corner and (10, 5) and
    // (5, 9) lie just outside.
    c->Rectangle(2, 3, 10, 9);
    EXPECT_EQ(c->pixel(2, 3), clRed);
    EXPECT_EQ(c->pixel(9, 8), clRed);
    EXPECT_EQ(c->pixel(9, 3), clRed);
    EXPECT_EQ(c->pixel(2, 8), clRed);
    EXPECT_EQ(c->pixel(5, 5), clLime);
    EXPECT_EQ(c->pixel(10, 5), clWhite);
    EXPECT_EQ(c->pixel(5, 9), clWhite);

    c->Brush.Style = bsClear;
    c->Pen.Color = clBlue;
    // This outline surrounds the first rectangle, so a brush that still painted would wipe out the
    // lime at (5, 5).
    c->Rectangle(1, 1, 15, 15);
    EXPECT_EQ(c->pixel(5, 5), clLime) << "clear brush painted inside";
    EXPECT_EQ(c->pixel(14, 14), clBlue);
}

TEST(Canvas, XorRectangleTouchesEveryBorderPixelOnce) {
    auto b = makeBitmap(pf32bit, 30, 30, true);
    const QImage before = b->Image().copy();
    TCanvas* c = b->Canvas();
    c->Pen.Mode = pmXor;
    c->Pen.Color = clWhite;
    c->Brush.Style = bsClear;
    c->Rectangle(4, 5, 20, 18);
    // The range includes both corners, which belong to the top edge and to a side. Painting a
    // corner twice would cancel the XOR and bring back the old colour.
    for (int x = 4; x < 20; ++x)
        EXPECT_EQ(c->pixel(x, 5), raster::readPixel(before, x, 5) ^ clWhite) << x;
    c->Rectangle(4, 5, 20, 18);
    EXPECT_EQ(b->Image(), before);
}

TEST(Canvas, FillRectCoversExactlyItsRectangle) {
    auto b = makeBitmap(pf24bit, 10, 10, false);
    TCanvas* c = b->Canvas();
    c->Brush.Color = clNavy;
    c->FillRect(Rect(2, 2, 5, 4));
    int count = 0;
    // Counts over the whole bitmap, so a stray pixel anywhere shows up: 3 columns times 2 rows
    // make 6.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            count += c->pixel(x, y) == clNavy;
    EXPECT_EQ(count, 6);
    EXPECT_EQ(c->pixel(4, 3), clNavy);
}

TEST(Canvas, EllipseMarkIsFilledAndStaysInsideItsRectangle) {
    auto b = makeBitmap(pf32bit, 40, 40, false);
    TCanvas* c = b->Canvas();
    c->Brush.Color = clGray;
    // A grey ground tells the ellipse's white filling apart from pixels it never touched.
    c->FillRect(Rect(0, 0, 40, 40));
    c->Pen.Color = clRed;
    c->Brush.Color = clWhite;
    c->Ellipse(15, 15, 25, 25); // a click at (20, 20)
    EXPECT_EQ(c->pixel(20, 20), clWhite);
    // The circle spans 15 to 24 in both directions, so columns 15 and 24 carry the outline and 25
    // is already outside.
    EXPECT_EQ(c->pixel(15, 20), clRed);
    EXPECT_EQ(c->pixel(24, 20), clRed);
    EXPECT_EQ(c->pixel(25, 20), clGray);
    EXPECT_EQ(c->pixel(20, 25), clGray);
    EXPECT_EQ(c->pixel(15, 15), clGray) << "corner is outside the circle";
}

TEST(Canvas, TextOutPaintsABrushBoxOfTheTextSize) {
    auto b = makeBitmap(pf32bit, 200, 60, false);
    TCanvas* c = b->Canvas();
    c->Brush.Color = clGray;
    c->FillRect(Rect(0, 0, 200, 60));
    c->Brush.Color = clWhite;
    c->Font.Color = clBlue;
    c->Font.SetSize(14);
    const QString text = QStringLiteral("HOR. 1mm/DIV");
    // The box is measured, not fixed, because the text size depends on the font in use.
    const int w = c->TextWidth(text), h = c->TextHeight(text);
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 14);
    c->TextOut(10, 10, text);
    int blue = 0, grey = 0;
    for (int y = 10; y < 10 + h; ++y)
        for (int x = 10; x < 10 + w; ++x) {
            TColor p = c->pixel(x, y);
            // Only exact matches count, so a pixel blended from text and brush colour would be
            // neither blue nor grey.
            blue += p == clBlue;
            grey += p == clGray;
        }
    EXPECT_GT(blue, 20) << "no text drawn";
    EXPECT_EQ(grey, 0) << "box not filled with the brush";
    EXPECT_EQ(c->pixel(10 + w, 10), clGray);
    EXPECT_EQ(c->pixel(9, 10), clGray);
    EXPECT_EQ(c->pixel(10, 10 + h), clGray);
    // The pen ends at the top right of the box, ready for text that follows on the same line.
    EXPECT_EQ(c->PenPos, Point(10 + w, 10));

    c->Brush.Style = bsClear;
    c->TextOut(10, 35, QStringLiteral("X"));
    EXPECT_EQ(c->pixel(10, 35), clGray) << "clear brush painted a box";
}

TEST(Canvas, PixelsReadAndWriteAndIgnoreOutsidePoints) {
    auto b = makeBitmap(pf24bit, 5, 5, false);
    TCanvas* c = b->Canvas();
    c->Pixels[1][3] = clFuchsia;
    EXPECT_EQ(static_cast<TColor>(c->Pixels[1][3]), clFuchsia);
    // The first index is x. Swapped indexes would have coloured (3, 1) instead.
    EXPECT_EQ(c->pixel(3, 1), clWhite);
    const uchar* row = b->ScanLine(3);
    // Pixel 1 of a 24-bit row starts at byte 3.
    EXPECT_EQ(row[3], 0xFF); // B
    EXPECT_EQ(row[4], 0x00); // G
    EXPECT_EQ(row[5], 0xFF); // R
    c->Pixels[5][0] = clRed;
    c->Pixels[-1][0] = clRed;
    // The writes outside are dropped, and reading there gives -1, which no 24-bit colour can
    // equal.
    EXPECT_EQ(static_cast<TColor>(c->Pixels[5][0]), -1);
}

TEST(Canvas, CopyRectMovesPixelsOneToOneBetweenAndWithinCanvases) {
    auto src = makeBitmap(pf32bit, 30, 30, true);
    auto dst = makeBitmap(pf24bit, 12, 12, false);
    dst->Canvas()->CopyRect(Rect(0, 0, 6, 5), src->Canvas(), Rect(10, 20, 16, 25));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(dst->Canvas()->pixel(x, y), patternColor(10 + x, 20 + y)) << x << "," << y;
    EXPECT_EQ(dst->Canvas()->pixel(6, 0), clWhite);
    EXPECT_EQ(dst->Canvas()->pixel(0, 5), clWhite);

    // Overlapping copy inside one picture reads the pixels as they were.
    src->Canvas()->CopyRect(Rect(1, 0, 11, 1), src->Canvas(), Rect(0, 0, 10, 1));
    // Copying in place from left to right would spread pixel 0 along the row, so each pixel must
    // match the old colour of its left neighbour.
    for (int x = 0; x < 10; ++x)
        ASSERT_EQ(src->Canvas()->pixel(x + 1, 0), patternColor(x, 0)) << x;
}

TEST(Canvas, DrawAndStretchDrawPlacePictures) {
    auto small = makeBitmap(pf24bit, 3, 2, true);
    auto big = makeBitmap(pf32bit, 10, 10, false);
    big->Canvas()->Draw(4, 5, small.get());
    EXPECT_EQ(big->Canvas()->pixel(4, 5), patternColor(0, 0));
    // The 3 x 2 picture lands on x 4 to 6 and y 5 to 6, so this is its last pixel.
    EXPECT_EQ(big->Canvas()->pixel(6, 6), patternColor(2, 1));
    EXPECT_EQ(big->Canvas()->pixel(7, 6), clWhite);

    big->Canvas()->StretchDraw(Rect(0, 0, 6, 4), small.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(big->Canvas()->pixel(x, y), patternColor(x / 2, y / 2)) << x << "," << y;
}
