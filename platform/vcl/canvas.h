// TCanvas: the drawing surface of a picture, with the pen, brush and font that
// each drawing call reads, and a handle that platform drawing calls (StretchDIBits)
// accept. GUI thread only.
#pragma once

#include "geometry.h"
#include "graphicstypes.h"

#include <QImage>
#include <QString>

class TBitmap;
class TCanvas;

// Opaque handle of a drawing surface, as platform drawing calls take it.
struct HDC__;
using HDC = HDC__*;

// What a canvas draws on: a picture whose pixels live in a QImage.
class CanvasSurface {
public:
    virtual ~CanvasSurface() = default;
    // The pixels to draw on; called at each drawing call, as the picture may
    // have been resized or reformatted in between.
    virtual QImage& surfaceImage() = 0;
    // Called after every drawing call that changed pixels.
    virtual void surfaceChanged() {}
};

class TCanvas {
public:
    explicit TCanvas(CanvasSurface& surface);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TPoint PenPos;

    void MoveTo(int x, int y);
    // Line from PenPos to (x, y) with the pen; (x, y) itself is not drawn.
    void LineTo(int x, int y);
    // Outline with the pen, inside filled with the brush; right/bottom excluded.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    // Fills with the brush only.
    void FillRect(const TRect& r);
    // Ellipse inscribed in the rectangle, right/bottom excluded.
    void Ellipse(int x1, int y1, int x2, int y2);
    // Text with its top-left corner at (x, y); a solid brush paints a box of the
    // text's size behind it. PenPos moves to the text's end.
    void TextOut(int x, int y, const QString& text);
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;

    // Copies a picture 1:1 with its top-left at (x, y).
    void Draw(int x, int y, const TBitmap* picture);
    // Copies a picture scaled to fill `dest`.
    void StretchDraw(const TRect& dest, const TBitmap* picture);
    // Copies `source` of another canvas (or this one) onto `dest`, scaling when the
    // sizes differ.
    void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);

    // One pixel as plain RGB; -1 (no colour) outside the picture.
    TColor pixel(int x, int y) const;
    // Sets one pixel; outside the picture nothing happens.
    void setPixel(int x, int y, TColor color);

    // Pixels[x][y] reads and writes like the two calls above.
    class PixelRef {
    public:
        PixelRef(TCanvas* c, int x, int y) : c_(c), x_(x), y_(y) {}
        operator TColor() const { return c_->pixel(x_, y_); }
        PixelRef& operator=(TColor color) {
            c_->setPixel(x_, y_, color);
            return *this;
        }

    private:
        TCanvas* c_;
        int x_, y_;
    };
    class PixelColumn {
    public:
        PixelColumn(TCanvas* c, int x) : c_(c), x_(x) {}
        PixelRef operator[](int y) const { return PixelRef(c_, x_, y); }

    private:
        TCanvas* c_;
        int x_;
    };
    class PixelGrid {
    public:
        explicit PixelGrid(TCanvas* c) : c_(c) {}
        PixelColumn operator[](int x) const { return PixelColumn(c_, x); }

    private:
        TCanvas* c_;
    };
    PixelGrid Pixels{this};

    // The surface's handle; valid while the canvas lives.
    HDC Handle() const { return reinterpret_cast<HDC>(const_cast<TCanvas*>(this)); }
    // The canvas behind a handle; null when no live canvas has it.
    static TCanvas* fromHandle(HDC handle);

    QImage& Image() { return surface_.surfaceImage(); }
    const QImage& Image() const { return surface_.surfaceImage(); }
    // Tells the surface's owner that pixels changed (after direct pixel access).
    void Changed() { surface_.surfaceChanged(); }

    QFont qtFont() const;

private:
    CanvasSurface& surface_;
};
