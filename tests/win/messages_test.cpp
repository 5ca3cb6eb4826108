// Posted messages: delivered on the GUI thread in posting order, from any thread;
// nothing happens for a destroyed window.
#include "platform/win/messages.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <QWidget>

#include <memory>
#include <thread>
#include <vector>

TEST(PostMessage, FromAnotherThreadArrivesInOrderOnTheGuiThread) {
    QObject window;
    std::vector<std::pair<UINT, WPARAM>> received;
    QThread* gui = QThread::currentThread();
    bool wrongThread = false;
    HWND h = setMessageHandler(&window, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        wrongThread |= QThread::currentThread() != gui;
        // Every post passes -5, which shows that a negative LPARAM keeps its sign.
        EXPECT_EQ(l, LPARAM(-5));
        received.emplace_back(msg, w);
        return 0;
    });
    ASSERT_NE(h, HWND(0));
    EXPECT_EQ(windowHandle(&window), h) << "one window, one handle";

    constexpr int count = 500;
    std::thread poster([h] {
        // Three message numbers take turns, so order must hold across different messages and not
        // just within one; i = 4 posts WM_USER + 2.
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(PostMessage(h, WM_USER + 1 + (i % 3), WPARAM(i), -5));
    });
    // The GUI thread blocks here without running its event loop, so anything in received
    // afterwards would come from a direct call. The join also ends the other thread before
    // received is read.
    poster.join();
    EXPECT_TRUE(received.empty()) << "posting must not call the handler directly";
    // Must be an ASSERT: the loop below indexes received up to count - 1.
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.size() == count; }));
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(received[i].second, WPARAM(i));
        EXPECT_EQ(received[i].first, WM_USER + 1 + (i % 3));
    }
}

TEST(PostMessage, DestroyedOrUnknownWindowGetsNothing) {
    int calls = 0;
    auto window = std::make_unique<QObject>();
    // The handler returns at least 1 when called, so the 0 from SendMessage below means it did not
    // run.
    HWND h =
        setMessageHandler(window.get(), [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(PostMessage(h, WM_USER, 0, 0)); // queued, then the window dies
    window.reset();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(windowObject(h), nullptr);
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    // Gives the message queued before the destruction its chance to arrive; without this, calls
    // would be 0 whatever the queue did.
    testsupport::pumpEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 0);
}

TEST(PostMessage, RacingWithDestructionIsSafe) {
    for (int round = 0; round < 50; ++round) {
        auto window = std::make_unique<QObject>();
        HWND h = setMessageHandler(window.get(), [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        std::atomic<bool> stop{false};
        // The result is ignored because either answer is right while the window is being
        // destroyed.
        std::thread poster([&] {
            while (!stop)
                PostMessage(h, WM_USER, 0, 0);
        });
        testsupport::pumpEvents(std::chrono::milliseconds(1));
        // The window goes before stop is set, so the poster is still running during the
        // destruction. The join must come before h and stop leave scope, as the thread holds
        // references to both.
        window.reset();
        stop = true;
        poster.join();
        EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    }
    testsupport::pumpEvents();
}

TEST(SendMessage, CallsTheHandlerAtOnceAndWidgetsAreFoundByHandle) {
    QWidget w;
    HWND h = setMessageHandler(&w, [](UINT msg, WPARAM wp, LPARAM) -> LRESULT { return msg + wp; });
    // No events are pumped in between, so the sum can only come from a direct call that passed on
    // both the message and WPARAM.
    EXPECT_EQ(SendMessage(h, WM_SIZE, 3, 0), LRESULT(WM_SIZE + 3));
    EXPECT_EQ(windowWidget(h), &w);
    EXPECT_EQ(windowObject(h), &w);
}
