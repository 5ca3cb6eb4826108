// The keyboard on the main window's toolbar: Tab reaches every button, Exit
// included; Enter and keypad Enter press the focused button at the key's press,
// never at its repeat or release; the focused button shows its focus frame from
// the start.
#include "app_fixture.h"

#include "vcap/VCap.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

using apptest::AppTest;
using apptest::ModalAnswerer;

// A key as the platform delivers it to the window: to its focused widget.
void sendKey(TForm1* f, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
             bool autoRepeat = false) {
    QKeyEvent event(type, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(f->focusWidget(), &event);
}

class ToolbarKeysTest : public AppTest {
protected:
    TForm1* makeActiveForm() {
        TForm1* f = makeForm();
        f->show();
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        return f;
    }
};

TEST_F(ToolbarKeysTest, TabReachesEveryEnabledToolbarButton) {
    TForm1* f = makeActiveForm();
    ASSERT_EQ(f->focusWidget(), f->BitBtn1);
    QList<QWidget*> reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
        reached << f->focusWidget();
    }
    EXPECT_EQ(reached, QList<QWidget*>({f->ToolButton4, f->BitBtn1, f->ToolButton4, f->BitBtn1}))
        << "Preview is disabled while live";

    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeAndMeasure(false));
    ASSERT_EQ(f->focusWidget(), f->BitBtn2);
    QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(f->focusWidget(), f->ToolButton4);
    QTest::keyClick(f->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(f->focusWidget(), f->BitBtn2);
}

// The focused button looks different from the same button without the focus,
// before any key was pressed.
TEST_F(ToolbarKeysTest, FocusedButtonShowsItsFocusFrameFromTheStart) {
    TForm1* f = makeActiveForm();
    ASSERT_TRUE(f->BitBtn1->hasFocus());
    const QImage focusedFreeze = f->BitBtn1->grab().toImage();
    const QImage plainExit = f->ToolButton4->grab().toImage();
    f->ToolButton4->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(f->ToolButton4->hasFocus());
    EXPECT_NE(f->BitBtn1->grab().toImage(), focusedFreeze);
    EXPECT_NE(f->ToolButton4->grab().toImage(), plainExit);
}

struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};

class ToolbarEnter : public ToolbarKeysTest, public testing::WithParamInterface<EnterKey> {};

// Tab to the Freeze button, Enter: the view opens. The Enter that closes the view
// is still down when the focus comes back to Preview: its repeat and release press
// nothing. A new Enter on Preview returns to live, once.
TEST_P(ToolbarEnter, PressesTheFocusedButtonOnceAtThePress) {
    const EnterKey k = GetParam();
    TForm1* f = makeActiveForm();
    ASSERT_TRUE(waitForLivePicture());
    int started = 0;
    f->VideoCapture1->OnStartPreview = [&started](QObject*) { ++started; };
    QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(f->focusWidget(), f->BitBtn1);

    ModalAnswerer answer([&](QWidget* view) { QTest::keyClick(view, k.key, k.mods); });
    sendKey(f, QEvent::KeyPress, k.key, k.mods);
    EXPECT_EQ(answer.count, 1) << "Enter on Freeze opened the view";
    EXPECT_TRUE(f->Panel1->isVisibleTo(f));
    EXPECT_EQ(f->measureResult()->Width(), 1024) << "the view ended with its Enter";
    ASSERT_EQ(f->focusWidget(), f->BitBtn2);
    sendKey(f, QEvent::KeyRelease, k.key, k.mods);

    // The view's Enter, held: repeats and its release reach the Preview button.
    sendKey(f, QEvent::KeyPress, k.key, k.mods, true);
    sendKey(f, QEvent::KeyPress, k.key, k.mods, true);
    sendKey(f, QEvent::KeyRelease, k.key, k.mods, true);
    sendKey(f, QEvent::KeyRelease, k.key, k.mods);
    testsupport::pumpEvents();
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(f->Panel1->isVisibleTo(f)) << "still frozen";

    sendKey(f, QEvent::KeyPress, k.key, k.mods);
    sendKey(f, QEvent::KeyRelease, k.key, k.mods);
    testsupport::pumpEvents();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(f->Panel1->isVisibleTo(f));
    EXPECT_TRUE(f->VideoCapture1->previewing());
    EXPECT_EQ(f->focusWidget(), f->BitBtn1);
    f->VideoCapture1->OnStartPreview = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ToolbarEnter,
    testing::Values(EnterKey{"Return", Qt::Key_Return, Qt::NoModifier},
                    EnterKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}),
    [](const testing::TestParamInfo<EnterKey>& info) { return std::string(info.param.name); });

} // namespace
