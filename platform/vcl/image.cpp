// TImage and its picture. Pictures are drawn at device-pixel scale so that one
// picture pixel covers one screen pixel on a high-density screen as well.
#include "image.h"

#include <QPainter>
#include <QtMath>

TPicture::TPicture(std::function<void()> changed) : changed_(std::move(changed)) {}

TPicture::~TPicture() = default;

void TPicture::hook() {
    bitmap_->OnChange = [this] {
        if (changed_)
            changed_();
    };
}

TBitmap* TPicture::Bitmap() {
    if (!bitmap_) {
        bitmap_ = std::make_unique<TBitmap>();
        hook();
    }
    return bitmap_.get();
}

void TPicture::Assign(const TBitmap* bitmap) {
    if (!bitmap) {
        bitmap_.reset();
        if (changed_)
            changed_();
        return;
    }
    Bitmap()->Assign(bitmap); // raises OnChange
}

TImage::TImage(QWidget* parent) : QWidget(parent), picture_([this] { update(); }) {}

TImage::~TImage() = default;

void TImage::SetCenter(bool on) {
    center_ = on;
    update();
}

void TImage::SetLogicalPixels(bool on) {
    logicalPixels_ = on;
    update();
}

QPoint TImage::pictureOrigin() const {
    if (!center_)
        return QPoint(0, 0);
    const qreal dpr = logicalPixels_ ? 1.0 : devicePixelRatioF();
    const QSizeF shown(picture_.Width() / dpr, picture_.Height() / dpr);
    return QPoint(static_cast<int>((width() - shown.width()) / 2),
                  static_cast<int>((height() - shown.height()) / 2));
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.Empty())
        return;
    QPainter p(this);
    const QImage& image = picture_.Graphic()->Image();
    if (logicalPixels_) {
        // Whole ratios repeat each pixel exactly; between them a pixel would cover
        // one or two screen pixels by turns, so the picture is filtered instead.
        const qreal dpr = devicePixelRatioF();
        p.setRenderHint(QPainter::SmoothPixmapTransform, dpr != qFloor(dpr));
        p.drawImage(QRect(pictureOrigin(), image.size()), image);
        return;
    }
    QImage shown = image;
    shown.setDevicePixelRatio(devicePixelRatioF());
    p.drawImage(pictureOrigin(), shown);
}
