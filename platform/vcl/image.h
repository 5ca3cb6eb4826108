// TImage: a widget that shows a picture (TPicture holding one TBitmap), 1:1 at the
// top-left or centred, in screen or in logical pixels; it repaints whenever its
// bitmap changes. Promotable from form descriptions. GUI thread only.
#pragma once

#include "bitmap.h"

#include <QWidget>

#include <functional>
#include <memory>

class TPicture {
public:
    explicit TPicture(std::function<void()> changed = {});
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The picture as a bitmap, made (empty) on first use, as reading it does.
    TBitmap* Bitmap();
    // The picture if there is one; null when nothing was ever put in.
    TBitmap* Graphic() const { return bitmap_.get(); }
    // Copies the bitmap in (null clears the picture).
    void Assign(const TBitmap* bitmap);
    void Clear() { Assign(nullptr); }
    // True when there is no picture or it has no pixels.
    bool Empty() const { return !bitmap_ || bitmap_->Empty(); }
    int Width() const { return bitmap_ ? bitmap_->Width() : 0; }
    int Height() const { return bitmap_ ? bitmap_->Height() : 0; }

private:
    void hook();
    std::unique_ptr<TBitmap> bitmap_;
    std::function<void()> changed_;
};

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    TPicture* Picture() { return &picture_; }
    // Centred in the widget instead of at its top-left.
    bool Center() const { return center_; }
    void SetCenter(bool on);
    // One picture pixel per logical pixel, so the picture grows with the screen's
    // pixel ratio like the window around it (a camera frame beside the live one);
    // off, one picture pixel is one screen pixel (the measurement view).
    bool LogicalPixels() const { return logicalPixels_; }
    void SetLogicalPixels(bool on);
    // The canvas of the picture's bitmap.
    TCanvas* Canvas() { return picture_.Bitmap()->Canvas(); }

    // Where the picture's top-left pixel is drawn.
    QPoint pictureOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
    bool center_ = false;
    bool logicalPixels_ = false;
};
