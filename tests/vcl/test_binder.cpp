// The handler binder on a sample form: every name bound, bad names reported,
// signals, mouse positions and buttons, the form's key preview with virtual-key
// codes, show and close, and handler exceptions reaching the default box.
#include "platform/vcl/application.h"
#include "platform/win/msgbox.h"
#include "sample_form.h"
#include "tests/support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <new>
#include <utility>

namespace {

struct ShownForm {
    SampleForm form;
    QStringList unbound;
    ShownForm() {
        unbound = bindHandlers(&form);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

} // namespace

TEST(Binder, SampleFormBindsEveryName) {
    SampleForm form;
    EXPECT_EQ(bindHandlers(&form), QStringList());
}

TEST(Binder, ReportsNamesWithoutAMethodOfTheRightShape) {
    SampleForm form;
    form.Button1->setProperty("OnClick", "Button1Clik");     // no such method
    form.Image1->setProperty("OnMouseDown", "Button1Click"); // wrong shape
    form.Edit1->setProperty("OnFoo", "FormShow");            // no such event
    form.Timer1->setProperty("OnClick", "Timer1Timer");      // timers do not click
    QStringList unbound = bindHandlers(&form);
    unbound.sort();
    EXPECT_EQ(unbound,
              (QStringList{"Button1.OnClick=Button1Clik", "Edit1.OnFoo=FormShow",
                           "Image1.OnMouseDown=Button1Click", "Timer1.OnClick=Timer1Timer"}));
}

TEST(Binder, ClicksTriggersAndTimerTicksReachTheirHandlers) {
    ShownForm s;
    s.form.Button1->click();
    ASSERT_EQ(s.form.count("Button1Click"), 1);
    EXPECT_EQ(s.form.last("Button1Click")->sender, s.form.Button1);
    s.form.Freeze1->trigger();
    ASSERT_EQ(s.form.count("Freeze1Click"), 1);
    EXPECT_EQ(s.form.last("Freeze1Click")->sender, s.form.Freeze1);
    EXPECT_EQ(s.form.count("Timer1Timer"), 0);
    s.form.Timer1->SetEnabled(true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return s.form.count("Timer1Timer") >= 2; }));
    EXPECT_EQ(s.form.last("Timer1Timer")->sender, s.form.Timer1);
}

TEST(Binder, MouseHandlersGetButtonShiftStateAndTheirOwnPixels) {
    ShownForm s;
    QTest::mousePress(s.form.Image1, Qt::RightButton, Qt::ShiftModifier, QPoint(12, 7));
    const SampleForm::Call* down = s.form.last("Image1MouseDown");
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->sender, s.form.Image1);
    EXPECT_EQ(down->button, mbRight);
    EXPECT_TRUE(down->shift.testFlag(ssShift));
    EXPECT_TRUE(down->shift.testFlag(ssRight));
    EXPECT_EQ(down->x, 12);
    EXPECT_EQ(down->y, 7);
    QTest::mouseRelease(s.form.Image1, Qt::RightButton, Qt::NoModifier, QPoint(12, 7));
    ASSERT_NE(s.form.last("Image1MouseUp"), nullptr);
    EXPECT_EQ(s.form.last("Image1MouseUp")->button, mbRight);

    QTest::mousePress(s.form.Image1, Qt::MiddleButton, Qt::NoModifier, QPoint(1, 2));
    EXPECT_EQ(s.form.last("Image1MouseDown")->button, mbMiddle);
    QTest::mouseRelease(s.form.Image1, Qt::MiddleButton, Qt::NoModifier, QPoint(1, 2));

    // A move without buttons, delivered as the window system does.
    QTest::mouseMove(s.form.windowHandle(), QPoint(40, 50));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.form.count("Image1MouseMove") > 0; }));
    const SampleForm::Call* move = s.form.last("Image1MouseMove");
    EXPECT_EQ(move->x, 30);
    EXPECT_EQ(move->y, 20);
    EXPECT_EQ(move->shift, TShiftState());
    // The button's press is not the image's.
    const int downs = s.form.count("Image1MouseDown");
    QTest::mouseClick(s.form.Button1, Qt::LeftButton);
    EXPECT_EQ(s.form.count("Image1MouseDown"), downs);
}

TEST(Binder, KeyPreviewGivesTheFormEachKeyOnceAsAVirtualKeyCode) {
    ShownForm s;
    s.form.Edit1->setFocus();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        WORD vk;
        TShiftState shift;
    };
    const Case cases[] = {
        {Qt::Key_G, Qt::NoModifier, "g", 'G', {}},
        {Qt::Key_G, Qt::ShiftModifier, "G", 'G', ssShift},
        {Qt::Key_G, Qt::NoModifier, "G", 'G', {}}, // Caps Lock
        {Qt::Key_M, Qt::ControlModifier, "", 'M', ssCtrl},
        {Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN, {}},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", VK_RETURN, {}},
        {Qt::Key_Escape, Qt::NoModifier, "", VK_ESCAPE, {}},
        {Qt::Key_5, Qt::NoModifier, "5", '5', {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.vk);
        const int before = s.form.count("FormKeyDown");
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QApplication::sendEvent(s.form.Edit1, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        QApplication::sendEvent(s.form.Edit1, &release);
        ASSERT_EQ(s.form.count("FormKeyDown"), before + 1);
        EXPECT_EQ(s.form.last("FormKeyDown")->key, k.vk);
        EXPECT_EQ(s.form.last("FormKeyDown")->shift, k.shift);
        EXPECT_EQ(s.form.last("FormKeyDown")->sender, &s.form);
    }
    // The focused edit still received the keys the handler left alone.
    EXPECT_EQ(s.form.Edit1->text(), "gGG5");
}

TEST(Binder, KeyPreviewHandlerCanEatAKeyAndIgnoresOtherWindows) {
    ShownForm s;
    s.form.Edit1->setFocus();
    s.form.eatKey = 'X';
    QTest::keyClick(s.form.Edit1, Qt::Key_X);
    QTest::keyClick(s.form.Edit1, Qt::Key_Y);
    EXPECT_EQ(s.form.Edit1->text(), "y");
    EXPECT_EQ(s.form.count("FormKeyDown"), 2);
    // Keys typed into another window are not the form's.
    QLineEdit other;
    other.show();
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_EQ(other.text(), "a");
    EXPECT_EQ(s.form.count("FormKeyDown"), 2);
    // A shifted letter: Shift's own press, then the letter's. Qt builds such
    // events one after the other at the same address; both reach the form.
    const int before = s.form.count("FormKeyDown");
    alignas(QKeyEvent) unsigned char storage[sizeof(QKeyEvent)];
    for (auto [key, text] : {std::pair{int(Qt::Key_Shift), ""}, std::pair{int(Qt::Key_Z), "Z"}}) {
        auto* e = new (storage) QKeyEvent(QEvent::KeyPress, key, Qt::ShiftModifier, text);
        QApplication::sendEvent(s.form.Edit1, e);
        e->~QKeyEvent();
    }
    ASSERT_EQ(s.form.count("FormKeyDown"), before + 2);
    EXPECT_EQ(s.form.calls[s.form.calls.size() - 2].key, VK_SHIFT);
    EXPECT_EQ(s.form.last("FormKeyDown")->key, 'Z');
    EXPECT_EQ(s.form.last("FormKeyDown")->shift, TShiftState(ssShift));
    // Keys sent to the form itself are previewed too.
    QTest::keyClick(&s.form, Qt::Key_S);
    EXPECT_EQ(s.form.last("FormKeyDown")->key, 'S');
}

// Two different key events built one after the other at one address, equal in
// every field (synthetic events carry no time stamp), the first sent to the focused
// edit and the second to the form: both are keys of their own and reach the
// handler, and a key the edit ignores (Escape) still reaches it once on its way up.
TEST(Binder, KeyPreviewTellsTwoEventsAtOneAddressApart) {
    ShownForm s;
    s.form.Edit1->setFocus();
    alignas(QKeyEvent) unsigned char storage[sizeof(QKeyEvent)];
    struct Case {
        int key;
        const char* text;
        QWidget* receiver;
    };
    const Case cases[] = {{Qt::Key_Z, "z", s.form.Edit1},
                          {Qt::Key_Z, "z", &s.form},
                          {Qt::Key_Escape, "", s.form.Edit1},
                          {Qt::Key_Escape, "", &s.form},
                          {Qt::Key_Escape, "", s.form.Edit1}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.receiver->objectName() + " " + QString::number(c.key)).toStdString());
        const int before = s.form.count("FormKeyDown");
        auto* e = new (storage) QKeyEvent(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        QApplication::sendEvent(c.receiver, e);
        e->~QKeyEvent();
        EXPECT_EQ(s.form.count("FormKeyDown"), before + 1);
    }
    EXPECT_EQ(s.form.Edit1->text(), "z");
}

// Without the preview each widget's own key handler serves the keys it receives:
// a key the edit ignores reaches the edit's handler and not the form's as well.
TEST(Binder, OwnKeyHandlersServeTheirWidgetOnceWithoutPreview) {
    SampleForm form;
    form.setProperty("KeyPreview", false);
    form.Edit1->setProperty("OnKeyDown", "FormKeyDown");
    ASSERT_EQ(bindHandlers(&form), QStringList());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setFocus();
    QTest::keyClick(form.Edit1, Qt::Key_Escape);
    ASSERT_EQ(form.count("FormKeyDown"), 1);
    EXPECT_EQ(form.last("FormKeyDown")->sender, form.Edit1);
    QTest::keyClick(&form, Qt::Key_Escape);
    ASSERT_EQ(form.count("FormKeyDown"), 2);
    EXPECT_EQ(form.last("FormKeyDown")->sender, &form);
    form.eatKey = 'Q';
    QTest::keyClick(form.Edit1, Qt::Key_Q);
    EXPECT_EQ(form.count("FormKeyDown"), 3);
    EXPECT_EQ(form.Edit1->text(), "");
}

TEST(Binder, FormShowAndCloseHandlersRunAndCloseActionDecides) {
    SampleForm form;
    ASSERT_EQ(bindHandlers(&form), QStringList());
    form.show();
    EXPECT_EQ(form.count("FormShow"), 1);
    form.closeAction = caNone;
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.closeAction = caHide;
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.count("FormClose"), 2);
}

TEST(Binder, HandlerExceptionsGoToTheDefaultExceptionBox) {
    MessageBoxRecorder boxes;
    SampleForm form;
    ASSERT_EQ(bindHandlers(&form), QStringList());
    form.onButton = [] {
        throw EWriteError("Cannot write file \"a.bmp\". No space left on device");
    };
    form.Button1->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Cannot write file \"a.bmp\". No space left on device");
    EXPECT_EQ(boxes.boxes[0].caption, Application->Title());
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    // The form goes on working.
    form.onButton = nullptr;
    form.Button1->click();
    EXPECT_EQ(form.count("Button1Click"), 2);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}
