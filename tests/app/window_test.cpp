// The main window: its description (captions, sizes, initial states, handlers all
// bound), start-up on the simulated microscope, and the controls after start,
// Freeze and Preview.
#include "app_fixture.h"

#include "app/Unit3.h"

#include "vcap/VCapMedia.h"

#include "platform/vcl/binder.h"
#include "platform/vcl/image.h"
#include "platform/vcl/timer.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

namespace {

using apptest::AppTest;
using apptest::ModalAnswerer;

// The controls of the window's two picture states.
struct ControlStates {
    // live() and frozen() fill these by position, so a new or moved field must be matched in both
    // initialisers. Seven bools in a row give the compiler nothing to catch when two are swapped.
    bool saveJpg, saveBmp, preview, freeze, bitBtn1, bitBtn2, panelShown;
    QWidget* focus;
    QString status;
};

// The checks are EXPECTs, so one call reports each control that differs, and the trace adds which
// moment of the test it was. The caller passes the whole state, including the controls that should
// be off.
void expectStates(TForm1* f, const ControlStates& s, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(f->SavetoJPG1->isEnabled(), s.saveJpg);
    EXPECT_EQ(f->SavetoBMP1->isEnabled(), s.saveBmp);
    EXPECT_EQ(f->Preview1->isEnabled(), s.preview);
    EXPECT_EQ(f->Freeze1->isEnabled(), s.freeze);
    EXPECT_EQ(f->BitBtn1->isEnabled(), s.bitBtn1);
    EXPECT_EQ(f->BitBtn2->isEnabled(), s.bitBtn2);
    // isVisibleTo asks whether the panel would show if the form did. Several tests never call
    // show(), and plain isVisible() would be false there in both states.
    EXPECT_EQ(f->Panel1->isVisibleTo(f), s.panelShown);
    // The form's own focusWidget() is the child that has, or would get, the focus, so this holds
    // even when the window is not the active one.
    EXPECT_EQ(f->focusWidget(), s.focus);
    EXPECT_EQ(f->statusText(0), s.status);
    // Hidden throughout.
    EXPECT_FALSE(f->Configuration1->isVisible());
    EXPECT_FALSE(f->About1->menuAction()->isVisible());
    EXPECT_FALSE(f->AboutVORN1->isVisible());
}

// Freeze and its toolbar twin are on, saving and Preview are off. The status text is a parameter
// because the same control state occurs with different texts: empty at start, "Starting Preview"
// after Preview, and the no-picture message after a failed Freeze.
ControlStates live(TForm1* f, const QString& status) {
    return {false, false, false, true, true, false, false, f->BitBtn1, status};
}
// The reverse of live() in all seven flags, with the focus moved to the Preview button, since the
// Freeze button that held it is now disabled.
ControlStates frozen(TForm1* f) {
    return {true, true, true, false, false, true, true, f->BitBtn2, "Captured a picture"};
}

TEST_F(AppTest, DescriptionGivesTheWindowItsComponents) {
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // The list is joined into the failure message, so a handler left unbound is reported by name.
    EXPECT_TRUE(f->unboundHandlers().isEmpty()) << f->unboundHandlers().join(", ").toStdString();
    EXPECT_EQ(Form1, f);
    // The three bands stack without a gap: the toolbar takes 29 rows, the picture 480 and the
    // status bar 19. The picture thus starts at 29, the status bar at 29 + 480 = 509, and the
    // total is 528.
    EXPECT_EQ(f->centralWidget()->size(), QSize(640, 528));
    EXPECT_EQ(f->ToolBar1->geometry(), QRect(0, 0, 640, 29));
    // Geometry is relative to the parent, so the control sits at 0,0 and its parent carries the
    // offset of 29 below the toolbar.
    EXPECT_EQ(f->VideoCapture1->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(f->VideoCapture1->parentWidget()->geometry(), QRect(0, 29, 640, 480));
    EXPECT_EQ(f->StatusBar1->geometry(), QRect(0, 509, 640, 19));
    EXPECT_EQ(f->BitBtn2->geometry(), QRect(17, 2, 23, 22));
    EXPECT_EQ(f->BitBtn1->geometry(), QRect(58, 2, 25, 22));
    EXPECT_EQ(f->ToolButton4->geometry().topLeft(), QPoint(138, 2));
    EXPECT_EQ(f->BitBtn2->property("Hint").toString(), "Preview");
    EXPECT_EQ(f->BitBtn1->property("Hint").toString(), "Freeze");
    EXPECT_TRUE(f->BitBtn1->toolTip().isEmpty()) << "hints are never shown";
    EXPECT_FALSE(f->ToolButton4->icon().isNull());
    EXPECT_EQ(f->findChild<QLabel*>("StatusPanel0")->width(), 200);
    EXPECT_EQ(f->findChild<QLabel*>("StatusPanel1")->width(), 50);
    EXPECT_TRUE(f->property("KeyPreview").toBool());
    // This small picture comes with the description. The first Freeze replaces it with the 640 by
    // 480 frame.
    EXPECT_EQ(f->Image1->Picture()->Bitmap()->Width(), 120);
    EXPECT_EQ(f->Image1->Picture()->Bitmap()->Height(), 88);
    EXPECT_EQ(f->Image1->Picture()->Bitmap()->PixelFormat(), pf24bit);
    EXPECT_TRUE(f->Image1->Center());
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(f->Timer1->Interval(), 60000);

    // QAction::text() keeps the ampersand of the shortcut letter, so the captions are compared
    // with it. The separator N1 is left out here and checked by its kind below.
    const struct {
        QAction* item;
        const char* caption;
    } menu[] = {{f->File1->menuAction(), "&File"},
                {f->SavetoJPG1, "Save to &JPG"},
                {f->SavetoBMP1, "Save to &BMP"},
                {f->Configuration1, "Configuration"},
                {f->Exit1, "&Exit"},
                {f->Capture1->menuAction(), "&Capture"},
                {f->Preview1, "&Preview"},
                {f->Freeze1, "&Freeze"},
                {f->SavetoTIFF1, "Save to &TIFF"},
                {f->CameraSettings1, "Camera &Settings..."},
                {f->About1->menuAction(), "&About"},
                {f->AboutVORN1, "About &Selmarin"}};
    for (const auto& m : menu)
        EXPECT_EQ(m.item->text(), m.caption);
    // The list comes in menu order and includes actions that are hidden, which is why
    // Configuration1 stands in it although it is not shown.
    EXPECT_EQ(f->File1->actions(), QList<QAction*>({f->SavetoJPG1, f->SavetoBMP1, f->SavetoTIFF1,
                                                    f->Configuration1, f->N1, f->Exit1}));
    EXPECT_TRUE(f->N1->isSeparator());
    EXPECT_EQ(f->Capture1->actions(),
              QList<QAction*>({f->Preview1, f->Freeze1, f->CameraSettings1}));
}

// The capture control's design-time settings stand in the form description and
// reach the control through its properties, each of which must take a value.
TEST(MainWindowDescription, SetsTheCaptureControlsSettings) {
    // A plain QMainWindow takes the place of the TForm1 window, so none of that class's start-up
    // code runs and the values read are those setupUi left.
    QMainWindow window;
    Ui::TForm1 form;
    form.setupUi(&window);
    TVideoCapture* c = form.VideoCapture1;
    EXPECT_EQ(c->Color(), clBlack);
    EXPECT_EQ(c->DVResolution(), dvrDontWorry);
    EXPECT_EQ(c->BitmapPixelFormat(), pf24bit);
    const struct {
        const char* name;
        bool value;
        // Each row pairs the property's name with the typed getter, so a value written by name is
        // read back by another route.
        bool (TVideoCapture::*get)() const;
    } flags[] = {{"WantBitmaps", true, &TVideoCapture::WantBitmaps},
                 {"WantAudio", true, &TVideoCapture::WantAudio},
                 {"WantDVAudio", true, &TVideoCapture::WantDVAudio},
                 {"WantAudioPreview", true, &TVideoCapture::WantAudioPreview},
                 {"WantPreview", true, &TVideoCapture::WantPreview},
                 {"WantCapture", true, &TVideoCapture::WantCapture},
                 {"UseFrameRate", false, &TVideoCapture::UseFrameRate},
                 {"UseTempFile", false, &TVideoCapture::UseTempFile},
                 {"UseTimeLimit", false, &TVideoCapture::UseTimeLimit},
                 {"DoPreallocFile", false, &TVideoCapture::DoPreallocFile}};
    for (const auto& f : flags) {
        EXPECT_EQ((c->*f.get)(), f.value) << f.name;
        // setProperty returns true only for a declared property that accepts the value; for an
        // unknown name it stores a dynamic property and returns false. The getter afterwards shows
        // that the value reached the control. Writing the opposite of the initial value makes the
        // change visible: WantAudio goes from true to false.
        EXPECT_TRUE(c->setProperty(f.name, !f.value)) << f.name;
        EXPECT_EQ((c->*f.get)(), !f.value) << f.name;
    }
    // The new value differs from the pf24bit checked above, so a setter without effect would show.
    EXPECT_TRUE(c->setProperty("BitmapPixelFormat", QVariant::fromValue(pf32bit)));
    EXPECT_EQ(c->BitmapPixelFormat(), pf32bit);
    EXPECT_TRUE(c->setProperty("DVResolution", QVariant::fromValue(dvrHalf)));
    EXPECT_EQ(c->DVResolution(), dvrHalf);
    EXPECT_EQ(c->TimeLimit(), 0);
    EXPECT_EQ(c->PreallocFileSize(), 1u);
}

TEST_F(AppTest, StartsLiveOnTheMicroscopeCamera) {
    TForm1* f = makeForm();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(f->windowTitle(), "Test Scope");
    EXPECT_EQ(f->cameraName(), "Simulated Microscope Camera");
    EXPECT_TRUE(f->VideoCapture1->previewing());
    // A picture is awaited before the controls are compared, so the state checked is that of a
    // running preview and not one from the middle of start-up.
    EXPECT_TRUE(waitForLivePicture());
    EXPECT_FALSE(Application->Terminated());
    expectStates(f, live(f, ""), "at start");
}

// The File menu's separator N1 is a line only: nothing of its caption "-" is drawn
// beside it (no pixel in its row as dark as the menu's text).
TEST_F(AppTest, FileMenuSeparatorShowsNoText) {
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // popup() returns at once, unlike exec(), so the test can go on and grab the open menu.
    f->File1->popup(f->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f->File1));
    const QRect row = f->File1->actionGeometry(f->N1);
    // With an empty row the loops below would count nothing and the test would pass without having
    // looked at a pixel.
    ASSERT_FALSE(row.isEmpty());
    const QImage menu = f->File1->grab().toImage();
    const int textLightness = f->File1->palette().color(QPalette::Text).lightness();
    int dark = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (QColor(menu.pixel(x, y)).lightness() <= textLightness + 40)
                ++dark;
    f->File1->hide();
    EXPECT_EQ(dark, 0);
    EXPECT_TRUE(f->N1->isSeparator());
}

TEST_F(AppTest, FreezeShowsTheFrameAndPreviewReturnsToLive) {
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    ASSERT_TRUE(waitForLivePicture());

    {
        // The checks in the callback run only if a view opens. This flag shows that they did.
        bool checkedWhileOpen = false;
        ModalAnswerer answer([&](QWidget* view) {
            // The frozen state is already shown while the measurement view is open.
            expectStates(f, frozen(f), "while the view is open");
            checkedWhileOpen = true;
            view->close();
        });
        // trigger() comes back only after the view has closed, so the count and the states can be
        // read directly after it.
        f->Freeze1->trigger();
        EXPECT_EQ(answer.count, 1);
        EXPECT_TRUE(checkedWhileOpen);
        expectStates(f, frozen(f), "after Freeze");
        EXPECT_EQ(f->Panel1->geometry(), QRect(0, 0, 640, 480));
        // The image lies one pixel inside the panel on each side: 640 - 2 = 638 and 480 - 2 = 478.
        // The bitmap itself keeps its full 640 by 480.
        EXPECT_EQ(f->Image1->geometry(), QRect(1, 1, 638, 478));
        EXPECT_FALSE(f->VideoCapture1->previewing());
        const TBitmap* frame = f->Image1->Picture()->Bitmap();
        EXPECT_EQ(frame->Width(), 640);
        EXPECT_EQ(frame->Height(), 480);
        EXPECT_EQ(frame->PixelFormat(), pf24bit);
        // Left without Enter: the measurement result is the frame as grabbed.
        EXPECT_EQ(f->measureResult()->Image(), frame->Image());
    }
    f->Preview1->trigger();
    expectStates(f, live(f, "Starting Preview"), "after Preview");
    EXPECT_TRUE(f->VideoCapture1->previewing());
    // The next Freeze needs a running picture; without one it would end with the no-picture
    // message and open no view.
    EXPECT_TRUE(waitForLivePicture());

    // The toolbar twins do the same.
    ModalAnswerer again([](QWidget* view) { view->close(); });
    QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(again.count, 1);
    expectStates(f, frozen(f), "after the Freeze button");
    QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
    expectStates(f, live(f, "Starting Preview"), "after the Preview button");
}

TEST_F(AppTest, EnterInTheViewKeepsTheAnnotatedPicture) {
    makeForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeAndMeasure(true));
    // Size and format tell the two possible results apart: the grabbed frame is 640 by 480 with 24
    // bits, the confirmed view's picture 1024 by 768 with 32.
    EXPECT_EQ(form->measureResult()->Width(), 1024);
    EXPECT_EQ(form->measureResult()->Height(), 768);
    EXPECT_EQ(form->measureResult()->PixelFormat(), pf32bit);
}

// The frame wait runs the event loop; a second Freeze taken up there (the menu item
// or the toolbar button, pressed again before the frame came) must not start a
// second freeze with a second view, and the first view's result must stay.
TEST_F(AppTest, SecondFreezeDuringTheFrameWaitIsIgnored) {
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    ASSERT_TRUE(waitForLivePicture());
    const struct {
        const char* name;
        std::function<void()> again;
    } cases[] = {{"menu item", [f] { f->Freeze1->trigger(); }},
                 {"toolbar button", [f] { f->BitBtn1Click(f->BitBtn1); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second round begins in the frozen state the first one left, so each round goes back
        // to live before it freezes.
        f->Preview1->trigger();
        ASSERT_TRUE(waitForLivePicture());
        bool secondTaken = false;
        // Posted before the first Freeze, so it is taken up inside its frame wait,
        // before the frame (posted by the streaming thread after the grab is armed).
        QMetaObject::invokeMethod(
            f,
            [&] {
                // Without this flag the test would also pass if the queued call had never run and
                // no second Freeze had been tried.
                secondTaken = true;
                c.again();
            },
            Qt::QueuedConnection);
        // The first view ends with Enter, any later one is closed.
        ModalAnswerer answer([&](QWidget* view) {
            // The count already includes the view being answered, so it is 1 for the first.
            // Capturing answer by reference in its own initialiser works because the callback runs
            // only later, during the Freeze.
            if (answer.count == 1)
                QTest::keyClick(view, Qt::Key_Return);
            else
                view->close();
        });
        f->Freeze1->trigger();
        EXPECT_TRUE(secondTaken);
        EXPECT_EQ(answer.count, 1);
        expectStates(f, frozen(f), "after the freeze");
        // The confirmed view's picture: screen-sized, 32 bits.
        EXPECT_EQ(f->measureResult()->Width(), 1024);
        // A second view closed without Enter would have left the 640 by 480 frame here, so the
        // size also shows that the first result was not overwritten.
        EXPECT_EQ(f->measureResult()->Height(), 768);
        EXPECT_EQ(f->measureResult()->PixelFormat(), pf32bit);
    }
}

TEST_F(AppTest, ToolbarPreviewSwitchesTheIdleTimerOnAndTheMenuItemDoesNot) {
    TForm1* f = makeForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeAndMeasure(false));
    // The menu path is tried first, while the timer has not yet been switched on. After the
    // toolbar button, an enabled timer would say nothing about the menu item.
    f->Preview1->trigger();
    EXPECT_FALSE(f->Timer1->Enabled());
    // The toolbar's Preview button is disabled while live, so the window must be frozen again
    // before it can be clicked.
    ASSERT_TRUE(freezeAndMeasure(false));
    QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(f->Timer1->Enabled());
    EXPECT_EQ(f->Timer1->Interval(), 60000);
}

TEST_F(AppTest, FreezeWithoutLivePictureDoesNotWait) {
    TForm1* f = makeForm();
    ASSERT_TRUE(waitForLivePicture());
    // The preview is stopped on the control itself, past the form, so the form's controls still
    // offer Freeze although no frame can come.
    f->VideoCapture1->StopPreview();
    ModalAnswerer answer([](QWidget* view) { view->close(); });
    f->Freeze1->trigger();
    EXPECT_EQ(answer.count, 0);
    // A failed Freeze leaves the live control state in place, and only the status text tells the
    // user. Freeze stays enabled for another try.
    expectStates(f, live(f, "The camera delivered no picture"), "after a Freeze without frame");
}

TEST_F(AppTest, FreezeWithTheCameraGoneEndsAndSaysSo) {
    devices::ScriptedDeviceSetup setup;
    setup.friendlyName = "Unplugged Microscope";
    setup.devicePath = "\\\\?\\usb#vid_055f&pid_c211#gone#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
    // The camera is added and selected before the form is made, because the form picks its camera
    // as it starts. The returned handle is kept to pull the camera out later.
    auto camera = devices::addScriptedDevice(setup);
    useCameras("");
    TForm1* f = makeForm();
    ASSERT_EQ(f->cameraName(), "Unplugged Microscope");
    ASSERT_TRUE(waitForLivePicture());
    // Pulled out after pictures have arrived, so the Freeze meets a preview that was running,
    // unlike the stopped one in the test before.
    camera->unplug();
    ModalAnswerer answer([](QWidget* view) { view->close(); });
    f->Freeze1->trigger();
    EXPECT_EQ(answer.count, 0);
    EXPECT_EQ(f->statusText(0), "The camera delivered no picture");
    EXPECT_FALSE(f->Panel1->isVisibleTo(f));
    EXPECT_TRUE(f->Freeze1->isEnabled());
    EXPECT_FALSE(f->SavetoJPG1->isEnabled());
}

TEST_F(AppTest, ExitRunsTheCloseHandler) {
    TForm1* f = makeForm();
    f->show();
    // Checked beforehand, so that the null pointer after Exit shows that closing released the
    // image and not that it was never there.
    ASSERT_NE(f->scaledImage(), nullptr);
    f->Exit1->trigger();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->scaledImage(), nullptr);
    EXPECT_FALSE(f->VideoCapture1->capturing());
}

// A registry file that the settings library could not parse is no write failure:
// exit shows no box and the whole save (values, placement, Version) is written.
TEST_F(AppTest, ExitAfterAnUnparsableRegistryFileSavesEverythingWithoutABox) {
    {
        // The inner block destroys the QFile, which flushes and closes it, before the form starts
        // and reads the settings.
        QFile garbage(dir + "/registry.ini");
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("\x01\x02 left by a crash\n[unclosed\nno equals sign\n\xff\xfe\n");
    }
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    f->Exit1->trigger();
    EXPECT_FALSE(f->isVisible());
    // A loop instead of a check for emptiness, so the text of each unexpected box appears in the
    // failure output.
    for (const auto& box : boxes.boxes)
        ADD_FAILURE() << "box: " << box.text.toStdString();
    const QString key = R"(software\vorn\simpAP)";
    for (const char* name : {"CurrencyEdit1_Value", "FilenameEdit1_FileName", "DirectoryEdit1_Text",
                             "Left", "Top", "Width", "Height", "WindowState", "Version"})
        EXPECT_TRUE(registry::readString(key, QLatin1String(name)).has_value()) << name;
    // A missing value becomes an empty string and fails the comparison, where reading an empty
    // optional would throw. Exit hides the form without destroying it, so its geometry can still
    // be read here.
    EXPECT_EQ(registry::readString(key, "Left").value_or(""),
              QString::number(f->geometry().left()));
    EXPECT_EQ(registry::readString(key, "Version").value_or(""), "0");
}

TEST_F(AppTest, AboutBoxIsAFixedDialogCentredOnTheWindow) {
    TForm1* f = makeForm();
    f->show();
    // The dialog is measured while it is open and the values are kept outside the callback, so the
    // checks after trigger() do not touch a closed dialog.
    QString caption;
    QSize size;
    QRect label;
    int pixelSize = 0;
    QPoint centre;
    ModalAnswerer answer([&](QWidget* box) {
        auto* about = qobject_cast<TForm3*>(box);
        // In a lambda, ASSERT leaves only the lambda. The outer test goes on with the initial
        // values, and the comparisons below then fail too.
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        size = about->size();
        label = about->Label1->geometry();
        pixelSize = about->Label1->font().pixelSize();
        centre = about->geometry().center();
        about->close();
    });
    f->AboutVORN1->trigger();
    ASSERT_EQ(answer.count, 1);
    EXPECT_EQ(caption, "About Selmarin OPTICS CORP.");
    EXPECT_EQ(size, QSize(533, 197));
    EXPECT_EQ(label, QRect(24, 32, 493, 120));
    // pixelSize() is -1 for a font set in points, so this also requires the size to be given in
    // pixels.
    EXPECT_EQ(pixelSize, 16);
    // An odd width such as 533 cannot be centred exactly on an even one, so rounding may shift the
    // centre. One pixel is allowed, counted over both axes together.
    EXPECT_LE((centre - f->geometry().center()).manhattanLength(), 1);
}

} // namespace
