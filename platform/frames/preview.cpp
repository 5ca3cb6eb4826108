// The preview's mailbox, stage and widget. The streaming thread only swaps the
// mailbox slot and, when none is pending, posts one payload-free event.
#include "platform/frames/preview.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QtMath>

namespace frames {

void FrameMailbox::setLayout(int w, int h, int bpp) {
    FrameRef dropped;
    std::lock_guard lock(mutex);
    std::swap(dropped, latest);
    width = w;
    height = h;
    bytesPerPixel = bpp;
}

QEvent::Type PreviewWidget::frameWaitingEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

PreviewWidget::PreviewWidget(std::shared_ptr<FrameMailbox> mailbox) : mailbox_(std::move(mailbox)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    frameWaitingEvent(); // registered on the GUI thread, before any post
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->widget = this;
}

PreviewWidget::~PreviewWidget() {
    std::lock_guard lock(mailbox_->mutex);
    if (mailbox_->widget == this) {
        mailbox_->widget = nullptr;
        // Its pending event dies with it: nothing is in flight any more.
        mailbox_->repaintPending = false;
    }
}

bool PreviewWidget::event(QEvent* e) {
    bool waiting;
    {
        // The stage makes and posts its event under the mailbox's lock; taking it
        // before looking at any event orders the event's memory for race checkers,
        // which cannot see inside Qt's event queue.
        std::lock_guard lock(mailbox_->mutex);
        waiting = e->type() == frameWaitingEvent();
    }
    if (waiting) {
        mailbox_->repaintPending = false;
        update();
        return true;
    }
    return QWidget::event(e);
}

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    FrameRef frame;
    int w, h, bpp;
    {
        std::lock_guard lock(mailbox_->mutex);
        frame = mailbox_->latest;
        w = mailbox_->width;
        h = mailbox_->height;
        bpp = mailbox_->bytesPerPixel;
    }
    const int rows = h < 0 ? -h : h;
    const auto stride = static_cast<qsizetype>(dibRowBytes(w, bpp * 8));
    if (!frame || w <= 0 || rows <= 0 || qsizetype(frame->length()) < stride * rows) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QImage image(frame->data(), w, rows, stride,
                       bpp == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    if (h > 0) {
        // A bottom-up DIB: its first row in memory is the picture's bottom row.
        painter.translate(0, height());
        painter.scale(1, -1);
    }
    // At a fractional pixel ratio nearest-neighbour scaling makes equal ticks one
    // and two screen pixels wide by turns; whole ratios stay exact and cheap.
    const qreal dpr = devicePixelRatioF();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, dpr != qFloor(dpr));
    painter.drawImage(QRect(0, 0, width(), height()), image);
    mailbox_->paintedData = frame->data();
    ++mailbox_->painted;
}

bool PreviewStage::process(FrameRef& frame) {
    show(std::move(frame));
    return false;
}

void PreviewStage::show(FrameRef frame) {
    FrameMailbox& box = *mailbox_;
    {
        std::lock_guard lock(box.mutex);
        std::swap(box.latest, frame);
        ++box.received;
        if (!box.repaintPending.exchange(true)) {
            if (box.widget)
                QCoreApplication::postEvent(box.widget,
                                            new QEvent(PreviewWidget::frameWaitingEvent()));
            else
                box.repaintPending = false;
        }
    }
    // `frame` now holds the one nobody painted: back to its pool here, unlocked.
}

} // namespace frames
