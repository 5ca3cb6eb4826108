// StretchDIBits onto bitmap canvases: a frame whose first pixels are pure red,
// green and blue lands with the right colours in the right rows, bottom-up and
// top-down, 24 and 32 bits, padded rows, scaled and mirrored copies.
#include "picture_helpers.h"
#include "platform/vcl/dib.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcltest;

namespace {

// A DIB of w x h whose first three pixels in memory are red, green and blue and
// whose other pixels follow the test pattern (by memory row).
struct Frame {
    BITMAPINFO info{};
    std::vector<uchar> bits;
};

Frame makeFrame(int w, int h, int bitCount, bool topDown) {
    Frame f;
    f.info.bmiHeader.biSize = 40;
    f.info.bmiHeader.biWidth = w;
    f.info.bmiHeader.biHeight = topDown ? -h : h;
    f.info.bmiHeader.biPlanes = 1;
    f.info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    f.info.bmiHeader.biCompression = BI_RGB;
    const std::size_t stride = dibStride(f.info.bmiHeader);
    f.bits.assign(dibImageSize(f.info.bmiHeader), 0xEE); // padding gets a visible value
    const int bpp = bitCount / 8;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            TColor c = patternColor(x, row);
            if (row == 0 && x < 3)
                c = x == 0 ? clRed : x == 1 ? clLime : clBlue;
            uchar* p = &f.bits[row * stride + x * bpp];
            p[0] = static_cast<uchar>(GetBValue(c));
            p[1] = static_cast<uchar>(GetGValue(c));
            p[2] = static_cast<uchar>(GetRValue(c));
            if (bpp == 4)
                p[3] = 0; // the platform leaves this byte zero
        }
    return f;
}

// The colour a memory row/column of the frame was given.
TColor frameColor(int x, int memoryRow) {
    if (memoryRow == 0 && x < 3)
        return x == 0 ? clRed : x == 1 ? clLime : clBlue;
    return patternColor(x, memoryRow);
}

int drawWhole(TBitmap& target, const Frame& f) {
    const int w = f.info.bmiHeader.biWidth;
    const int h = std::abs(f.info.bmiHeader.biHeight);
    return StretchDIBits(target.Canvas()->Handle(), 0, 0, w, h, 0, 0, w, h, f.bits.data(), &f.info,
                         DIB_RGB_COLORS, SRCCOPY);
}

} // namespace

TEST(StretchDIBits, OneToOneCopiesPutEachRowWhereTheHeaderSays) {
    struct Case {
        int bitCount;
        bool topDown;
        TPixelFormat target; // same layout (row copy) or another (general path)
    };
    const Case cases[] = {
        {24, false, pf24bit}, {24, true, pf24bit},  {32, false, pf32bit}, {32, true, pf32bit},
        {24, false, pf32bit}, {32, false, pf24bit}, {24, true, pf16bit},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bitCount << (k.topDown ? " top-down" : " bottom-up")
                                        << " onto " << k.target);
        const int w = 5, h = 4; // 5 x 3 bytes: 24-bit rows carry one byte of padding
        Frame f = makeFrame(w, h, k.bitCount, k.topDown);
        TBitmap target;
        target.SetPixelFormat(k.target);
        target.SetSize(w, h);
        ASSERT_EQ(drawWhole(target, f), h);
        // Bottom-up: the first row in memory is the picture's bottom row.
        const int firstRowY = k.topDown ? 0 : h - 1;
        TCanvas* c = target.Canvas();
        EXPECT_EQ(c->pixel(0, firstRowY), clRed);
        EXPECT_EQ(c->pixel(1, firstRowY), clLime);
        EXPECT_EQ(c->pixel(2, firstRowY), clBlue);
        if (k.target == pf16bit)
            continue; // the pattern does not survive 5-6-5
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(c->pixel(x, y), frameColor(x, k.topDown ? y : h - 1 - y))
                    << x << "," << y;
    }
}

TEST(StretchDIBits, ThirtyTwoBitFramesBecomeOpaquePixels) {
    Frame f = makeFrame(4, 2, 32, false);
    TBitmap target;
    target.SetPixelFormat(pf32bit);
    target.SetSize(4, 2);
    drawWhole(target, f);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(qAlpha(target.Image().pixel(x, y)), 255);
    const auto* row = reinterpret_cast<const std::uint32_t*>(target.ScanLine(0));
    EXPECT_EQ(row[0] >> 24, 0xFFu);
}

TEST(StretchDIBits, ScalesAndMirrorsToTheDestinationRectangle) {
    Frame f = makeFrame(3, 2, 24, true);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(8, 6);
    ASSERT_EQ(StretchDIBits(target.Canvas()->Handle(), 1, 1, 6, 4, 0, 0, 3, 2, f.bits.data(),
                            &f.info, DIB_RGB_COLORS, SRCCOPY),
              2);
    TCanvas* c = target.Canvas();
    EXPECT_EQ(c->pixel(0, 0), clWhite);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(c->pixel(1 + x, 1 + y), frameColor(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(c->pixel(7, 1), clWhite);

    // A negative destination width mirrors left to right.
    ASSERT_EQ(StretchDIBits(c->Handle(), 3, 0, -3, 2, 0, 0, 3, 2, f.bits.data(), &f.info,
                            DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(c->pixel(2, 0), clRed);
    EXPECT_EQ(c->pixel(0, 0), clBlue);
}

TEST(StretchDIBits, RefusesWhatItCannotDraw) {
    Frame f = makeFrame(4, 4, 24, false);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(4, 4);
    HDC dc = target.Canvas()->Handle();
    auto draw = [&](const BITMAPINFO& info, HDC hdc = nullptr, DWORD rop = SRCCOPY) {
        return StretchDIBits(hdc ? hdc : dc, 0, 0, 4, 4, 0, 0, 4, 4, f.bits.data(), &info,
                             DIB_RGB_COLORS, rop);
    };
    BITMAPINFO sixteen = f.info;
    sixteen.bmiHeader.biBitCount = 16;
    BITMAPINFO compressed = f.info;
    compressed.bmiHeader.biCompression = BI_BITFIELDS;
    BITMAPINFO noWidth = f.info;
    noWidth.bmiHeader.biWidth = 0;
    EXPECT_EQ(draw(sixteen), 0);
    EXPECT_EQ(draw(compressed), 0);
    EXPECT_EQ(draw(noWidth), 0);
    EXPECT_EQ(draw(f.info, dc, 0x00EE0086 /* SRCPAINT */), 0);
    EXPECT_EQ(
        StretchDIBits(dc, 0, 0, 4, 4, 2, 2, 4, 4, f.bits.data(), &f.info, DIB_RGB_COLORS, SRCCOPY),
        0)
        << "source rectangle beyond the frame";
    HDC gone;
    {
        TBitmap temporary;
        temporary.SetSize(4, 4);
        gone = temporary.Canvas()->Handle();
    }
    EXPECT_EQ(draw(f.info, gone), 0);
    EXPECT_EQ(draw(f.info), 4);
}

TEST(StretchDIBits, SizesFollowThePaddedRowLength) {
    BITMAPINFOHEADER h{};
    h.biWidth = 5;
    h.biHeight = -3;
    h.biBitCount = 24;
    EXPECT_EQ(dibStride(h), 16u);
    EXPECT_EQ(dibImageSize(h), 48u);
    h.biBitCount = 32;
    EXPECT_EQ(dibStride(h), 20u);
    h.biWidth = 640;
    h.biHeight = 480;
    h.biBitCount = 24;
    EXPECT_EQ(dibImageSize(h), 921600u);
}
