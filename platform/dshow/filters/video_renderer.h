// The video renderer: the graph's face of the preview (platform/frames/preview.h).
// It takes RGB24/RGB32 DIB frames into the preview's mailbox, and IVideoWindow
// places the preview widget as a child of the owner window's widget.
#pragma once

#include "platform/dshow/base/filter.h"
#include "platform/dshow/interfaces/diagnostics.h"

#include "platform/frames/preview.h"

#include <QPointer>

namespace dshow {

class VideoRenderer final : public FilterBase,
                            public IVideoWindow,
                            public IVideoRendererDiagnostics {
public:
    // GUI thread (it makes the widget).
    VideoRenderer();

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FilterBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    HRESULT CheckInputType(InputPin* pin, const MediaType& type) override;
    HRESULT CompleteConnect(PinBase* pin) override;
    // Streaming thread: through its stage, the frame into the mailbox.
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // Its stage, the path's last: the frame into the mailbox.
    bool frameRoute(InputPin* in, FrameRoute* route) override;

    HRESULT put_Owner(OAHWND Owner) override;
    HRESULT get_Owner(OAHWND* Owner) override;
    HRESULT put_WindowStyle(LONG WindowStyle) override;
    HRESULT get_WindowStyle(LONG* WindowStyle) override;
    HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
    HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
    HRESULT put_Visible(LONG Visible) override;
    HRESULT get_Visible(LONG* pVisible) override;

    LONG framesReceived() override { return mailbox_->received.load(); }
    LONG framesPainted() override { return mailbox_->painted.load(); }
    const void* lastPaintedFrame() override { return mailbox_->paintedData.load(); }
    QWidget* widget() override { return widget_.data(); }

protected:
    ~VideoRenderer() override;
    HRESULT queryExtraInterface(REFIID riid, void** ppv) override;

private:
    InputPin* input_;
    std::shared_ptr<frames::FrameMailbox> mailbox_;
    frames::PreviewStage stage_;
    QPointer<frames::PreviewWidget> widget_;
    OAHWND owner_ = 0;
    LONG style_ = 0;
    bool visible_ = false;
};

} // namespace dshow
