// The video renderer: takes RGB24/RGB32 DIB samples into a one-slot mailbox and
// paints the newest on the GUI thread in its widget, which IVideoWindow places as
// a child of the owner window's widget. Frames that come faster than painting
// replace the waiting one; at most one repaint message is in flight.
#pragma once

#include "platform/dshow/base/filter.h"
#include "platform/dshow/diagnostics.h"

#include <QPointer>
#include <QWidget>

namespace dshow {

// Shared by the filter (streaming thread) and its widget (GUI thread), so either
// may go first.
struct FrameMailbox {
    std::mutex mutex;            // guards latest, width, height and bytesPerPixel
    ComPtr<IMediaSample> latest; // the newest frame, not yet replaced
    int width = 0;
    int height = 0; // negative: top-down rows
    int bytesPerPixel = 0;
    std::atomic<bool> repaintPending{false};
    std::atomic<HWND> window{0};
    std::atomic<LONG> received{0};
    std::atomic<LONG> painted{0};
    std::atomic<const void*> paintedData{nullptr};
};

class VideoWidget final : public QWidget {
public:
    explicit VideoWidget(std::shared_ptr<FrameMailbox> mailbox);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<FrameMailbox> mailbox_;
};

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
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override;
    // Its stage, the path's last: the frame into the mailbox.
    bool appendFrameStages(InputPin* in, FrameChain& chain, OutputPin** next) override;

    // Streaming thread: the frame replaces the one waiting in the mailbox, and one
    // repaint is posted unless one is pending.
    void show(IMediaSample* sample);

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
    std::shared_ptr<FrameMailbox> mailbox_;
    QPointer<VideoWidget> widget_;
    OAHWND owner_ = 0;
    LONG style_ = 0;
    bool visible_ = false;
};

} // namespace dshow
