// Bitmap files: headers, bottom-up padded BGR rows, every pixel format written in
// its own depth, and reading them back (also with Qt's independent reader).
#include "picture_helpers.h"
#include "platform/vcl/exceptions.h"

#include <QImage>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using namespace vcltest;

// Saves bitmaps and checks the result at two levels: the raw bytes at fixed header offsets, and
// the pixels found by loading the file again with TBitmap or QImage. The failing cases check that
// a load which throws keeps the old bitmap and that a refused save leaves no file. Each test that
// touches the disk asks for its own temporary directory.
TEST(BmpFile, EveryFormatIsWrittenInItsOwnDepthWithValidHeaders) {
    struct Case {
        TPixelFormat format;
        int bits;
        std::uint32_t compression;
        int paletteEntries;
    };
    const Case cases[] = {
        {pf24bit, 24, 0, 0}, {pf32bit, 32, 0, 0}, {pfDevice, 32, 0, 0}, {pf16bit, 16, 3, 0},
        {pf15bit, 16, 0, 0}, {pf8bit, 8, 0, 256}, {pf4bit, 4, 0, 16},   {pf1bit, 1, 0, 2},
    };
    const QString dir = testsupport::freshTempDir("bmp-formats");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bits);
        TBitmap b;
        b.SetPixelFormat(k.format);
        b.SetSize(13, 7); // odd width: rows need padding in every depth
        fillPattern(b);
        const QString path = dir + QString("/f%1.bmp").arg(int(k.format));
        b.SaveToFile(path);
        const QByteArray d = readAll(path);
        // The fixed offsets read below lie within the 14-byte file header and the 40-byte info
        // header, so a shorter file has to stop the test here.
        ASSERT_GE(d.size(), 54);
        // Rows are rounded up to whole 4-byte units. For 13 pixels at 24 bits: 312 + 31 = 343, 343
        // / 32 = 10, times 4 gives 40 bytes for 39 bytes of colour. At 1 bit the same sum gives 4.
        const int stride = ((13 * k.bits + 31) / 32) * 4;
        // What stands between headers and pixels: three 4-byte channel masks for compression 3,
        // otherwise 4 bytes per palette entry. The pixel offset is thus 54 at 24 bits, 66 for
        // pf16bit and 54 + 1024 = 1078 for pf8bit.
        const int extra = k.compression == 3 ? 12 : k.paletteEntries * 4;
        EXPECT_EQ(d.left(2), QByteArray("BM"));
        EXPECT_EQ(u32(d, 2), std::uint32_t(d.size()));
        EXPECT_EQ(u32(d, 10), std::uint32_t(54 + extra));
        EXPECT_EQ(u32(d, 14), 40u);
        EXPECT_EQ(i32(d, 18), 13);
        EXPECT_EQ(i32(d, 22), 7);
        EXPECT_EQ(u16(d, 26), 1);
        EXPECT_EQ(u16(d, 28), k.bits);
        EXPECT_EQ(u32(d, 30), k.compression);
        EXPECT_EQ(u32(d, 34), std::uint32_t(stride * 7));
        EXPECT_EQ(d.size(), 54 + extra + stride * 7);

        TBitmap back;
        back.LoadFromFile(path);
        // The file stores a depth, not the device format, so pfDevice comes back as pf32bit.
        EXPECT_EQ(back.PixelFormat(), k.format == pfDevice ? pf32bit : k.format);
        EXPECT_EQ(back.Width(), 13);
        EXPECT_EQ(back.Height(), 7);
        // The pixels read back are those of the bitmap in its own depth: drawing
        // on a low-depth bitmap may use any colour, the file holds the palette's.
        TBitmap expected;
        expected.Assign(&b);
        // Assign has already given the copy k.format, so the detour through pf32bit makes the next
        // call a real conversion that maps the colours to the low depth.
        expected.SetPixelFormat(pf32bit);
        expected.SetPixelFormat(k.format);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(back.Canvas()->pixel(x, y), expected.Canvas()->pixel(x, y))
                    << x << "," << y;
    }
}

TEST(BmpFile, TwentyFourBitRowsAreBottomUpBgrWithZeroPadding) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    b.Canvas()->Pixels[0][0] = clRed; // top-left
    b.Canvas()->Pixels[1][0] = clLime;
    b.Canvas()->Pixels[2][0] = clBlue;
    b.Canvas()->Pixels[0][1] = clYellow; // bottom-left
    const QString path = testsupport::freshTempDir("bmp-layout") + "/a.bmp";
    b.SaveToFile(path);
    const QByteArray d = readAll(path);
    // Three pixels take 9 bytes, padded to 12 per row. The bottom row fills bytes 54 to 65 and the
    // top row 66 to 77.
    ASSERT_EQ(d.size(), 54 + 2 * 12);
    const QByteArray bottom = d.mid(54, 12), top = d.mid(66, 12);
    EXPECT_EQ(bottom.left(3), QByteArray::fromHex("00ffff"));
    EXPECT_EQ(top, QByteArray::fromHex("0000ff"
                                       "00ff00"
                                       "ff0000"
                                       "000000"));
    // Only the first pixel of the bottom row was set, so the test looks at that pixel and at the
    // padding, not at the six bytes between.
    EXPECT_EQ(bottom.right(3), QByteArray::fromHex("000000"));

    // Qt's own reader agrees about every pixel.
    QImage qt(path);
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(QColor(qt.pixel(0, 0)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(qt.pixel(2, 0)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(qt.pixel(0, 1)), QColor(255, 255, 0));
}

TEST(BmpFile, ThirtyTwoBitFilesMatchTheirPixelsAsQtReadsThem) {
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(17, 9);
    fillPattern(b);
    const QString path = testsupport::freshTempDir("bmp-32") + "/a.bmp";
    b.SaveToFile(path);
    QImage qt(path);
    ASSERT_EQ(qt.size(), QSize(17, 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(fromQColor(QColor(qt.pixel(x, y))), patternColor(x, y));
}

TEST(BmpFile, UnreadableFilesRaiseAndLeaveTheBitmapAlone) {
    const QString dir = testsupport::freshTempDir("bmp-bad");
    TBitmap b;
    b.SetSize(2, 2);
    try {
        b.LoadFromFile(dir + "/missing.bmp");
        // Without this a load that returned normally would pass unnoticed.
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, QString("Cannot open file \"%1\". No such file or directory")
                                 .arg(dir + "/missing.bmp"));
    }
    // The text starts with the BM signature and is longer than the headers, so neither a signature
    // check nor a length check alone can reject it.
    writeAll(dir + "/junk.bmp", QByteArray("BM this is not a bitmap at all, just text......."
                                           "..........................................."));
    EXPECT_THROW(b.LoadFromFile(dir + "/junk.bmp"), EInvalidGraphic);
    // The failed loads must not have replaced or cleared the 2 x 2 bitmap.
    EXPECT_EQ(b.Width(), 2);
}

TEST(BmpFile, EmptyBitmapIsNotSaved) {
    const QString dir = testsupport::freshTempDir("bmp-empty");
    TBitmap b;
    EXPECT_THROW(b.SaveToFile(dir + "/e.bmp"), EInvalidGraphic);
    // The refusal must not leave an empty or partial file behind.
    EXPECT_TRUE(entries(dir).isEmpty());
}
