// TBitmap: backing layouts per pixel format, resizing, deep copies, scan lines
// and change notices.
#include "picture_helpers.h"
#include "platform/vcl/exceptions.h"

#include <gtest/gtest.h>

using namespace vcltest;

// Checks TBitmap through what a caller can see: each test builds small bitmaps of its own, draws
// through their canvas, then reads back through the canvas, the raw rows or the backing image. No
// state passes between tests. Where many pixels matter, fillPattern paints them and patternColor
// gives the expected colour for the same coordinate.
TEST(Bitmap, StartsEmptyInTheDeviceFormat) {
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    b.SetWidth(4);
    // A single dimension does not make a picture: 4 x 0 still counts as empty.
    EXPECT_TRUE(b.Empty());
    b.SetHeight(3);
    EXPECT_FALSE(b.Empty());
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.Canvas()->pixel(3, 2), clWhite);
}

TEST(Bitmap, RowsHaveTheDibLayoutOfTheirFormat) {
    struct Case {
        TPixelFormat format;
        QImage::Format backing;
        // The 16-bit words are stored low byte first: red is 0xF800 in 5-6-5 and 0x7C00 in 5-5-5,
        // so 0x00 comes before the high byte.
        std::vector<uchar> redPixel; // bytes of one pure red pixel
    };
    const Case cases[] = {
        {pf24bit, QImage::Format_BGR888, {0x00, 0x00, 0xFF}},
        {pf32bit, QImage::Format_RGB32, {0x00, 0x00, 0xFF, 0xFF}},
        {pf16bit, QImage::Format_RGB16, {0x00, 0xF8}},
        {pf15bit, QImage::Format_RGB555, {0x00, 0x7C}},
    };
    for (const Case& k : cases) {
        TBitmap b;
        b.SetPixelFormat(k.format);
        b.SetSize(3, 2);
        EXPECT_EQ(b.Image().format(), k.backing) << k.format;
        b.Canvas()->Pixels[1][1] = clRed;
        const uchar* row = b.ScanLine(1);
        const std::size_t n = k.redPixel.size();
        // Skips pixel 0 and compares pixel 1; at 24 bits n is 3, so these are bytes 3 to 5 of the
        // row.
        EXPECT_EQ(std::vector<uchar>(row + n, row + 2 * n), k.redPixel) << k.format;
    }
}

TEST(Bitmap, ResizingKeepsThePixelsThatStayInside) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(6, 4);
    fillPattern(b);
    // Grows one way and shrinks the other: columns 6 and 7 are new and must be white, while row 3
    // is lost.
    b.SetSize(8, 3);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(b.Canvas()->pixel(x, y), patternColor(x, y));
        EXPECT_EQ(b.Canvas()->pixel(7, y), clWhite);
    }
}

TEST(Bitmap, AssignIsADeepCopyWithThePixelFormat) {
    TBitmap a;
    a.SetPixelFormat(pf24bit);
    a.SetSize(5, 5);
    fillPattern(a);
    TBitmap copy;
    copy.Assign(&a);
    EXPECT_EQ(copy.PixelFormat(), pf24bit);
    EXPECT_EQ(copy.Width(), 5);
    // Each side is changed in turn, since a shared buffer would show up in the other bitmap.
    a.Canvas()->Pixels[2][2] = clBlack;
    EXPECT_EQ(copy.Canvas()->pixel(2, 2), patternColor(2, 2));
    copy.Canvas()->Pixels[0][0] = clBlack;
    EXPECT_EQ(a.Canvas()->pixel(0, 0), patternColor(0, 0));
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

TEST(Bitmap, ScanLineOutsideThePictureThrows) {
    TBitmap b;
    b.SetSize(2, 2);
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
    EXPECT_NO_THROW(b.ScanLine(1));
}

TEST(Bitmap, ConvertingBetweenFormatsKeepsColoursAndLowDepthsSnapToPalette) {
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(4, 1);
    b.Canvas()->Pixels[0][0] = RGB(10, 200, 30);
    b.Canvas()->Pixels[1][0] = RGB(200, 190, 210);
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(b.Canvas()->pixel(0, 0), RGB(10, 200, 30));
    b.SetPixelFormat(pf1bit);
    EXPECT_EQ(b.Canvas()->pixel(0, 0), clBlack);
    EXPECT_EQ(b.Canvas()->pixel(1, 0), clWhite);
    b.SetPixelFormat(pf4bit);
    // The green lost in the 1-bit step does not come back at a higher depth.
    EXPECT_EQ(b.Canvas()->pixel(0, 0), clBlack);
}

TEST(Bitmap, DrawingAndResizingRaiseOnChange) {
    TBitmap b;
    int changes = 0;
    b.OnChange = [&] { ++changes; };
    b.SetSize(3, 3);
    EXPECT_EQ(changes, 1);
    b.Canvas()->MoveTo(0, 0);
    b.Canvas()->LineTo(2, 2);
    // MoveTo and LineTo together add one notice, not two.
    EXPECT_EQ(changes, 2);
}
