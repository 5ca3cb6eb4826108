// Terminate posts the quit request: it takes effect when the queue reaches it,
// ends a running loop without closing windows, and makes a later Run return.
#include "platform/vcl/application.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
class CountingWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        QWidget::closeEvent(e);
    }
};
} // namespace

TEST(Terminate, IsTakenUpInQueueOrderEndsTheLoopWithoutClosingWindows) {
    CountingWindow window;
    window.show();
    bool ranBefore = false;
    QTimer::singleShot(0, [&] { ranBefore = true; });
    // Asked before the loop runs, as start-up does when the camera is missing.
    Application->Terminate();
    EXPECT_FALSE(Application->Terminated()) << "not yet taken from the queue";
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_TRUE(ranBefore);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(window.isVisible());
    // Once terminated, a loop started later returns at once.
    QTimer::singleShot(0, [] { Application->Terminate(); }); // keeps a hang finite
    EXPECT_EQ(Application->Run(), 0);
}
