// The application object: default title, the default exception box, OnException,
// and the OnMessage hook seeing each key press and mouse movement once.
#include "platform/vcl/application.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/input.h"
#include "platform/win/msgbox.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

// Checks the one shared Application object: its title, how it reports exceptions, and what its
// message hook sees. A MessageBoxRecorder stands in for the user, so boxes can be examined as
// data. Because the object outlives each test, every test puts back the title or hook it changed.
TEST(Application, TitleIsTheProgramNameWithoutExtension) {
    EXPECT_EQ(Application->Title(), "vcl_forms_test");
    Application->SetTitle("Other");
    EXPECT_EQ(Application->Title(), "Other");
    // An empty title brings back the default, which the exception box test expects as its caption.
    Application->SetTitle(QString());
}

TEST(Application, HandleExceptionShowsTheMessageInAnErrorBox) {
    MessageBoxRecorder boxes;
    struct Case {
        std::function<void()> raise;
        QString text;
    };
    // The cases cover an exception of the library, a standard one, and a thrown int, which has no
    // message and so gets a fixed text.
    const Case cases[] = {
        {[] { throw EFOpenError("Cannot open file \"/x/set.ini\". No such file or directory"); },
         "Cannot open file \"/x/set.ini\". No such file or directory"},
        {[] { throw std::runtime_error("plain failure"); }, "plain failure"},
        {[] { throw 42; }, "Unknown exception"},
    };
    for (const Case& k : cases) {
        try {
            k.raise();
        } catch (...) {
            // No exception is passed in, so the call has to stand inside the catch block, while
            // the exception is still the current one.
            Application->HandleException(nullptr);
        }
    }
    ASSERT_EQ(boxes.boxes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes.boxes[i].text, cases[i].text);
        EXPECT_EQ(boxes.boxes[i].caption, "vcl_forms_test");
        EXPECT_EQ(boxes.boxes[i].icon, MessageIcon::Error);
        // The low four bits of a message box type hold the button set; the icon sits in higher
        // bits, so they are masked off.
        EXPECT_EQ(boxes.boxes[i].type & 0xF, MB_OK);
    }
}

TEST(Application, OnExceptionReplacesTheDefaultBox) {
    MessageBoxRecorder boxes;
    QString seen;
    QObject sender;
    QObject* seenSender = nullptr;
    Application->OnException = [&](QObject* s, const std::exception& e) {
        seenSender = s;
        seen = TApplication::messageOf(e);
    };
    callHandled(&sender, [] { throw EWriteError("disk full"); });
    // The handler captures locals by reference and must be detached before they go out of scope.
    Application->OnException = nullptr;
    EXPECT_EQ(seen, "disk full");
    EXPECT_EQ(seenSender, &sender);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(Application, OnMessageSeesEachKeyDownAndMouseMoveOnce) {
    QLineEdit edit;
    edit.resize(200, 40);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    std::vector<TMsg> seen;
    bool handle = false;
    Application->OnMessage = [&](TMsg& msg, bool& handled) {
        seen.push_back(msg);
        handled = handle;
    };
    QTest::keyClick(edit.windowHandle(), Qt::Key_A);
    QTest::keyClick(edit.windowHandle(), Qt::Key_B, Qt::ShiftModifier); // Shift, then B
    QTest::keyClick(edit.windowHandle(), Qt::Key_F, Qt::AltModifier);   // a system key
    QTest::mouseMove(edit.windowHandle(), QPoint(5, 6));
    QTest::mouseClick(edit.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    testsupport::pumpEvents();
    // From here the hook still records each message but also marks it as handled.
    handle = true;
    QTest::keyClick(edit.windowHandle(), Qt::Key_C); // handled: never reaches the edit
    // Pending events are delivered while the hook is still attached.
    testsupport::pumpEvents();
    Application->OnMessage = nullptr;

    std::vector<std::pair<UINT, WPARAM>> kinds;
    for (const TMsg& m : seen)
        kinds.push_back({m.message, m.wParam});
    // Shift+B gives two entries, one for Shift and one for B. Key releases, the Alt+F press and
    // the mouse click leave none, and the click at the same point adds no second move.
    const std::vector<std::pair<UINT, WPARAM>> expected{{WM_KEYDOWN, 'A'},
                                                        {WM_KEYDOWN, VK_SHIFT},
                                                        {WM_KEYDOWN, 'B'},
                                                        {WM_MOUSEMOVE, 0},
                                                        {WM_KEYDOWN, 'C'}};
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(seen.size(), 5u);
    // The position is packed with x in the low 16 bits and y above: (5, 6) gives 5 + 6 * 65536 =
    // 393221.
    EXPECT_EQ(seen[3].lParam, 5 | (6 << 16));
    // Unhandled keys went on to the edit; the handled one did not.
    EXPECT_TRUE(edit.text().startsWith('a')) << edit.text().toStdString();
    EXPECT_FALSE(edit.text().contains('c', Qt::CaseInsensitive)) << edit.text().toStdString();
}
