// Video renderer: the preview widget placed in the owner's window, and the
// preview's stage handed to the running path.
#include "platform/dshow/filters/video_renderer.h"

#include "platform/dshow/base/chain_builder.h"
#include "platform/dshow/base/sample.h"
#include "platform/dshow/uuids.h"
#include "platform/win/messages.h"

#include <QThread>

namespace dshow {

// Shows RGB frames in a Qt widget that lives inside another window. Frames reach stage_ from
// Receive or through frameRoute, and the mailbox shared with the widget carries them from the
// streaming side to the GUI side. CompleteConnect gives the mailbox its layout before frames
// arrive. The widget can vanish before the filter does, so the window methods that touch it check
// the QPointer first.
VideoRenderer::VideoRenderer()
    : FilterBase(CLSID_VideoRenderer, L"Video Renderer"),
      mailbox_(std::make_shared<frames::FrameMailbox>()), stage_(mailbox_) {
    input_ = AddPin<InputPin>(L"Input");
    widget_ = new frames::PreviewWidget(mailbox_);
    widget_->resize(320, 240);
}

VideoRenderer::~VideoRenderer() {
    // The QPointer is null if a parent window has already deleted the widget. Otherwise a widget
    // has to die on its own thread, so a last Release from another thread leaves the deletion to
    // that thread's event loop.
    if (frames::PreviewWidget* w = widget_.data()) {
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
    // A negative height passes, as it marks a top-down DIB; only zero is refused.
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0 || bmi->biCompression != BI_RGB)
        return S_FALSE;
    // Subtype and bit count must agree, because the layout is later computed from the bit count
    // alone.
    if (type.subtype() == MEDIASUBTYPE_RGB24 && bmi->biBitCount == 24)
        return S_OK;
    if (type.subtype() == MEDIASUBTYPE_RGB32 && bmi->biBitCount == 32)
        return S_OK;
    return S_FALSE;
}

HRESULT VideoRenderer::CompleteConnect(PinBase* pin) {
    const BITMAPINFOHEADER* bmi = pin->connectionType().bitmapHeader();
    // Bytes per pixel: 24 bits give 3, 32 give 4. This relies on CheckInputType, which refuses
    // types without a bitmap header.
    mailbox_->setLayout(bmi->biWidth, bmi->biHeight, bmi->biBitCount / 8);
    return S_OK;
}

HRESULT VideoRenderer::Receive(InputPin*, IMediaSample* sample) {
    frames::FrameRef frame = frameOf(sample);
    if (frame)
        stage_.process(frame);
    return S_OK;
}

bool VideoRenderer::frameRoute(InputPin*, FrameRoute* route) {
    route->stage = handOverStage(this, &stage_);
    route->next = nullptr;
    return true;
}

HRESULT VideoRenderer::put_Owner(OAHWND Owner) {
    frames::PreviewWidget* w = widget_.data();
    if (!w)
        return E_UNEXPECTED;
    QWidget* parent = nullptr;
    if (Owner) {
        parent = windowWidget(static_cast<HWND>(Owner));
        if (!parent)
            return E_INVALIDARG;
    }
    // setParent moves the widget to the new parent's origin, so the placement is saved and put
    // back.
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
    // The style is only remembered for get_WindowStyle; the widget does not change.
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
    frames::PreviewWidget* w = widget_.data();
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
    frames::PreviewWidget* w = widget_.data();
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
    // Recorded even when no owner is set, so that a later put_Owner shows the widget.
    visible_ = Visible != OAFALSE;
    if (frames::PreviewWidget* w = widget_.data()) {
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
