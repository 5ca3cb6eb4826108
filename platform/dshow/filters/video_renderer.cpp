// Video renderer and its widget. The streaming thread only swaps the mailbox
// slot and, when none is pending, posts one payload-free repaint message.
#include "platform/dshow/filters/video_renderer.h"

#include "platform/dshow/base/frame_chain.h"
#include "platform/dshow/uuids.h"
#include "platform/win/messages.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QtMath>

namespace dshow {

namespace {
// The widget's own message: "a new frame is in the mailbox".
constexpr UINT kFrameWaiting = WM_USER + 0x7F1;
} // namespace

VideoWidget::VideoWidget(std::shared_ptr<FrameMailbox> mailbox) : mailbox_(std::move(mailbox)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* box = mailbox_.get();
    const HWND hwnd = setMessageHandler(this, [this, box](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kFrameWaiting) {
            box->repaintPending = false;
            update();
        }
        return 0;
    });
    mailbox_->window = hwnd;
}

void VideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ComPtr<IMediaSample> sample;
    int w, h, bpp;
    {
        std::lock_guard lock(mailbox_->mutex);
        sample = mailbox_->latest;
        w = mailbox_->width;
        h = mailbox_->height;
        bpp = mailbox_->bytesPerPixel;
    }
    const int rows = h < 0 ? -h : h;
    const qsizetype stride = static_cast<qsizetype>(dibStride(w, bpp * 8));
    if (!sample || w <= 0 || rows <= 0 || sample->GetActualDataLength() < stride * rows) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const QImage image(data, w, rows, stride,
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
    mailbox_->paintedData = data;
    ++mailbox_->painted;
}

VideoRenderer::VideoRenderer()
    : FilterBase(CLSID_VideoRenderer, L"Video Renderer"),
      mailbox_(std::make_shared<FrameMailbox>()) {
    input_ = AddPin<InputPin>(L"Input");
    widget_ = new VideoWidget(mailbox_);
    widget_->resize(320, 240);
}

VideoRenderer::~VideoRenderer() {
    mailbox_->window = 0;
    if (VideoWidget* w = widget_.data()) {
        if (QThread::currentThread() == w->thread())
            delete w;
        else
            w->deleteLater();
    }
}

HRESULT VideoRenderer::queryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IVideoWindow::iid)
        *ppv = static_cast<IVideoWindow*>(this);
    else if (riid == IVideoRendererDiagnostics::iid)
        *ppv = static_cast<IVideoRendererDiagnostics*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT VideoRenderer::CheckInputType(InputPin*, const MediaType& type) {
    if (type.majortype() != MEDIATYPE_Video)
        return S_FALSE;
    const BITMAPINFOHEADER* bmi = type.bitmapHeader();
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0 || bmi->biCompression != BI_RGB)
        return S_FALSE;
    if (type.subtype() == MEDIASUBTYPE_RGB24 && bmi->biBitCount == 24)
        return S_OK;
    if (type.subtype() == MEDIASUBTYPE_RGB32 && bmi->biBitCount == 32)
        return S_OK;
    return S_FALSE;
}

HRESULT VideoRenderer::CompleteConnect(PinBase* pin) {
    const BITMAPINFOHEADER* bmi = pin->connectionType().bitmapHeader();
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->latest.Reset();
    mailbox_->width = bmi->biWidth;
    mailbox_->height = bmi->biHeight;
    mailbox_->bytesPerPixel = bmi->biBitCount / 8;
    return S_OK;
}

void VideoRenderer::show(IMediaSample* sample) {
    ComPtr<IMediaSample> replaced(sample);
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->latest.Swap(replaced);
    }
    replaced.Reset(); // the frame nobody painted goes back to its pool here
    ++mailbox_->received;
    if (!mailbox_->repaintPending.exchange(true)) {
        const HWND hwnd = mailbox_->window.load();
        if (!hwnd || !PostMessage(hwnd, kFrameWaiting, 0, 0))
            mailbox_->repaintPending = false;
    }
}

HRESULT VideoRenderer::Receive(InputPin*, IMediaSample* sample) {
    show(sample);
    return S_OK;
}

bool VideoRenderer::appendFrameStages(InputPin*, FrameChain& chain, OutputPin** next) {
    chain.append([self = ComPtr<VideoRenderer>(this)](FrameRef& frame) {
        self->show(frame.Get());
        return false;
    });
    *next = nullptr;
    return true;
}

HRESULT VideoRenderer::put_Owner(OAHWND Owner) {
    VideoWidget* w = widget_.data();
    if (!w)
        return E_UNEXPECTED;
    QWidget* parent = nullptr;
    if (Owner) {
        parent = windowWidget(static_cast<HWND>(Owner));
        if (!parent)
            return E_INVALIDARG;
    }
    const QRect geometry = w->geometry();
    w->setParent(parent); // hides the widget
    w->setGeometry(geometry);
    owner_ = Owner;
    w->setVisible(visible_ && owner_ != 0);
    return S_OK;
}

HRESULT VideoRenderer::get_Owner(OAHWND* Owner) {
    if (!Owner)
        return E_POINTER;
    *Owner = owner_;
    return S_OK;
}

HRESULT VideoRenderer::put_WindowStyle(LONG WindowStyle) {
    style_ = WindowStyle;
    return S_OK;
}

HRESULT VideoRenderer::get_WindowStyle(LONG* WindowStyle) {
    if (!WindowStyle)
        return E_POINTER;
    *WindowStyle = style_;
    return S_OK;
}

HRESULT VideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
    VideoWidget* w = widget_.data();
    if (!w)
        return E_UNEXPECTED;
    if (Width < 0 || Height < 0)
        return E_INVALIDARG;
    w->setGeometry(Left, Top, Width, Height);
    return S_OK;
}

HRESULT VideoRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    if (!pLeft || !pTop || !pWidth || !pHeight)
        return E_POINTER;
    VideoWidget* w = widget_.data();
    if (!w)
        return E_UNEXPECTED;
    const QRect g = w->geometry();
    *pLeft = g.x();
    *pTop = g.y();
    *pWidth = g.width();
    *pHeight = g.height();
    return S_OK;
}

HRESULT VideoRenderer::put_Visible(LONG Visible) {
    visible_ = Visible != OAFALSE;
    if (VideoWidget* w = widget_.data()) {
        // Without an owner the renderer stays hidden: it never opens a window of its own.
        w->setVisible(visible_ && owner_ != 0);
        return S_OK;
    }
    return E_UNEXPECTED;
}

HRESULT VideoRenderer::get_Visible(LONG* pVisible) {
    if (!pVisible)
        return E_POINTER;
    *pVisible = visible_ ? OATRUE : OAFALSE;
    return S_OK;
}

} // namespace dshow
