// The preview: frames replace the waiting one, one repaint event is in flight at
// a time, the widget paints the newest frame's own bytes, and frames shown after
// the widget is gone go nowhere.
#include "platform/frames/preview.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cstring>
#include <thread>

namespace {

using frames::FrameRef;

class CountingWidget final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == frames::PreviewWidget::frameWaitingEvent())
            ++waiting;
        return false;
    }
    int waiting = 0;
};

// A 2 x 2 bottom-up RGB24 frame of one colour (rows padded to 8 bytes).
FrameRef solid(frames::FramePool& pool, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    FrameRef f = pool.acquire();
    std::memset(f->data(), 0, f->capacity());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* p = f->data() + y * 8 + x * 3;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    f->setLength(16);
    return f;
}

TEST(Preview, FramesFromAnotherThreadPostOneRepaintAndTheNewestIsPainted) {
    auto mailbox = std::make_shared<frames::FrameMailbox>();
    mailbox->setLayout(2, 2, 3);
    frames::PreviewWidget widget(mailbox);
    widget.resize(2, 2);
    CountingWidget counter;
    widget.installEventFilter(&counter);
    frames::PreviewStage stage(mailbox);
    frames::FramePool pool(16, 4);
    FrameRef red = solid(pool, 0, 0, 255), blue = solid(pool, 255, 0, 0);
    const void* blueBytes = blue->data();
    std::thread([&] {
        stage.show(red);
        stage.show(blue); // replaces red; the repaint is already on its way
    }).join();
    red.reset();
    blue.reset();
    EXPECT_EQ(pool.outstanding(), 1) << "the replaced frame went back at once";
    ASSERT_TRUE(testsupport::waitUntil([&] { return counter.waiting == 1; }));
    EXPECT_FALSE(mailbox->repaintPending.load());
    EXPECT_EQ(mailbox->received.load(), 2);

    const QImage shown = widget.grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(mailbox->paintedData.load(), blueBytes) << "painted over the frame's own bytes";
    testsupport::pumpEvents();
    EXPECT_EQ(counter.waiting, 1);
}

TEST(Preview, FramesShownAfterTheWidgetIsGoneGoNowhere) {
    auto mailbox = std::make_shared<frames::FrameMailbox>();
    mailbox->setLayout(2, 2, 3);
    frames::PreviewStage stage(mailbox);
    frames::FramePool pool(16, 4);
    {
        frames::PreviewWidget widget(mailbox);
        stage.show(solid(pool, 1, 2, 3)); // its repaint dies with the widget
    }
    std::thread([&] { stage.show(solid(pool, 4, 5, 6)); }).join();
    testsupport::pumpEvents();
    EXPECT_FALSE(mailbox->repaintPending.load()) << "nothing in flight to a widget gone";
    EXPECT_EQ(mailbox->received.load(), 2);
    mailbox->setLayout(2, 2, 3);
    EXPECT_EQ(pool.outstanding(), 0) << "a new layout drops the waiting frame";
}

} // namespace
