// The preview: a one-slot mailbox the streaming thread puts each frame into, and
// the widget that paints the newest one on the GUI thread. A frame that comes
// faster than painting replaces the waiting one; at most one repaint event (a
// payload-free QEvent posted to the widget) is in flight.
#pragma once

#include "platform/frames/chain.h"

#include <QEvent>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

namespace frames {

class PreviewWidget;

// Shared by the stage (streaming thread) and the widget (GUI thread), so either
// may go first.
struct FrameMailbox {
    // Guards latest, width, height, bytesPerPixel and widget: a post never reaches
    // a widget that is being destroyed.
    std::mutex mutex;
    FrameRef latest; // the newest frame, not yet replaced
    int width = 0;
    int height = 0; // negative: top-down rows
    int bytesPerPixel = 0;
    PreviewWidget* widget = nullptr;
    std::atomic<bool> repaintPending{false};
    std::atomic<long> received{0};
    std::atomic<long> painted{0};
    std::atomic<const void*> paintedData{nullptr};

    // GUI thread: the layout frames come in (a DIB's: negative height for top-down),
    // dropping the frame waiting.
    void setLayout(int width, int height, int bytesPerPixel);
};

class PreviewWidget final : public QWidget {
public:
    explicit PreviewWidget(std::shared_ptr<FrameMailbox> mailbox);
    ~PreviewWidget() override;

    // The event the stage posts: "a new frame is in the mailbox".
    static QEvent::Type frameWaitingEvent();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<FrameMailbox> mailbox_;
};

// The path's last stage: the frame into the mailbox, and one repaint posted unless
// one is pending. Always ends the path.
class PreviewStage final : public FrameStage {
public:
    explicit PreviewStage(std::shared_ptr<FrameMailbox> mailbox) : mailbox_(std::move(mailbox)) {}
    bool process(FrameRef& frame) override;
    void show(FrameRef frame);

private:
    std::shared_ptr<FrameMailbox> mailbox_;
};

} // namespace frames
