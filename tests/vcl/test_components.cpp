// Small components: TTimer's settings and ticks, TImage showing its picture
// centred or at the top-left, TSaveDialog with filters, default extension and
// the scripted host.
#include "platform/vcl/image.h"
#include "platform/vcl/savedialog.h"
#include "platform/vcl/timer.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

// Runs each component the way a program would and looks at the outcome: ticks counted in a live
// event loop, the widget's rendered pixels, and the file name and filter index a dialog leaves
// behind. The save dialog is tested twice, first with a scripted host that answers at once and
// records what it was asked, then with the real Qt dialog, answered by a timer. These tests need a
// running QApplication.
TEST(Timer, StartsEnabledAtOneSecondAndTicksWhileEnabled) {
    QObject owner;
    TTimer t(&owner, "Timer1");
    EXPECT_EQ(t.Name(), "Timer1");
    EXPECT_EQ(t.parent(), &owner);
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(t.Interval(), 1000);
    int ticks = 0;
    QObject::connect(&t, &TTimer::timeout, [&] { ++ticks; });
    t.SetInterval(5);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ticks >= 3; }));
    t.SetEnabled(false);
    EXPECT_FALSE(t.Enabled());
    // Lets a tick that is already due arrive before the count is taken, so it is not mistaken for
    // one raised while disabled. The 30 ms that follow would hold about six ticks at the 5 ms
    // interval.
    testsupport::pumpEvents();
    const int stopped = ticks;
    testsupport::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks, stopped) << "ticked while disabled";
}

TEST(Image, ShowsItsPictureCentredOrAtTheTopLeft) {
    TImage image;
    image.resize(100, 80);
    EXPECT_TRUE(image.Picture()->Empty());
    EXPECT_EQ(image.Picture()->Graphic(), nullptr);
    TBitmap red;
    red.SetPixelFormat(pf24bit);
    red.SetSize(20, 10);
    red.Canvas()->Brush.Color = clRed;
    red.Canvas()->FillRect(Rect(0, 0, 20, 10));
    image.Picture()->Assign(&red);
    EXPECT_FALSE(image.Picture()->Empty());
    EXPECT_EQ(image.Picture()->Bitmap()->PixelFormat(), pf24bit);

    // Renders the widget afresh on each call, so every check sees the current picture and
    // position; grab works without showing the widget.
    auto shown = [&](int x, int y) { return QColor(image.grab().toImage().pixel(x, y)); };
    EXPECT_EQ(shown(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown(19, 9), QColor(Qt::red));
    EXPECT_NE(shown(20, 10), QColor(Qt::red));
    image.SetCenter(true);
    // Half of the free space on each side: (100 - 20) / 2 = 40 and (80 - 10) / 2 = 35.
    EXPECT_EQ(image.pictureOrigin(), QPoint(40, 35));
    EXPECT_EQ(shown(40, 35), QColor(Qt::red));
    EXPECT_NE(shown(0, 0), QColor(Qt::red));
    // Drawing on the picture's canvas is what the widget shows next.
    image.Canvas()->Pixels[0][0] = clBlue;
    // Canvas coordinates belong to the picture, so its pixel (0, 0) appears at the centred origin
    // (40, 35).
    EXPECT_EQ(shown(40, 35), QColor(Qt::blue));
    image.Picture()->Clear();
    EXPECT_TRUE(image.Picture()->Empty());
}

TEST(SaveDialog, FilterIndexFileNameAndDefaultExtensionComeFromTheHost) {
    // The dialog is never handed this host, yet takes its answers from it, so the host has to
    // exist before Execute runs.
    ScriptedSaveDialog host;
    TSaveDialog dialog(nullptr, "SaveDialog1");
    dialog.Filter = "Bitmap files(*.bmp)|*.bmp|Max. size of Bitmap files(*.bmp)|*.bmp|"
                    "Measure Result of Bitmap files(*.bmp)|*.bmp";
    dialog.DefaultExt = "bmp";
    // The filter is a flat list of text and pattern pairs split at the bars: six parts give three
    // entries.
    ASSERT_EQ(dialog.filterEntries().size(), 3u);
    EXPECT_EQ(dialog.filterEntries()[1].text, "Max. size of Bitmap files(*.bmp)");
    EXPECT_EQ(dialog.filterEntries()[1].pattern, "*.bmp");

    struct Case {
        QString typed;
        int index;
        QString fileName;
    };
    // The default extension is added only to a name without one: /tmp/a becomes /tmp/a.bmp, while
    // /tmp/c.png keeps its own although the filter asks for bmp.
    const Case cases[] = {
        {"/tmp/a", 2, "/tmp/a.bmp"},
        {"/tmp/b.bmp", 3, "/tmp/b.bmp"},
        {"/tmp/c.png", 1, "/tmp/c.png"},
    };
    for (const Case& k : cases) {
        host.choose(k.typed, k.index);
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.FileName, k.fileName);
        EXPECT_EQ(dialog.FilterIndex, k.index);
    }
    host.cancel();
    EXPECT_FALSE(dialog.Execute());
    // Cancelling keeps the name from the last accepted run.
    EXPECT_EQ(dialog.FileName, "/tmp/c.png");
    ASSERT_EQ(host.shown.size(), 4u);
    EXPECT_EQ(host.shown[0].filter, dialog.Filter);
    EXPECT_EQ(host.shown[0].defaultExt, "bmp");
    // The fourth record is the cancelled run. It opened with index 1, which the third case had
    // left in the dialog.
    EXPECT_EQ(host.shown[3].filterIndex, 1);
}

// The Qt file dialog itself: each filter entry is shown once, "JPG/JPEG(*.jpg)"
// not "JPG/JPEG(*.jpg) (*.jpg)"; a text without its pattern gets it added; and the
// chosen entry comes back as its 1-based index.
TEST(SaveDialog, QtDialogShowsEachTypeOnceAndGivesTheChosenIndex) {
    const QString dir = testsupport::freshTempDir("savedialog-qt");
    const struct {
        const char* filter;
        // Expected entries as Qt lists them, where the semicolons between patterns have become
        // spaces.
        QStringList shown;
    } cases[] = {
        {"JPG/JPEG(*.jpg)|*.jpg|Max. Size of JPG/JPEG(*.jpg)|*.jpg|"
         "Measure Result of JPG/JPEG(*.jpg)|*.jpg",
         {"JPG/JPEG(*.jpg)", "Max. Size of JPG/JPEG(*.jpg)", "Measure Result of JPG/JPEG(*.jpg)"}},
        {"Bitmap files (*.bmp)|*.bmp|Pictures|*.bmp;*.jpg|Both (*.bmp;*.jpg)|*.bmp;*.jpg",
         {"Bitmap files (*.bmp)", "Pictures (*.bmp *.jpg)", "Both (*.bmp *.jpg)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        TSaveDialog dialog(nullptr, "SaveDialog1");
        dialog.Filter = QString::fromLatin1(c.filter);
        dialog.FilterIndex = 2;
        QStringList shown;
        QString selected;
        // Execute blocks until the dialog closes, so the answer has to come from a timer that
        // fires inside the dialog's own event loop.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The dialog may not be up yet at this tick; the timer simply tries again 5 ms later.
            if (!fd)
                return;
            // Stopped before accepting, so the dialog is answered only once.
            answer.stop();
            shown = fd->nameFilters();
            selected = fd->selectedNameFilter();
            fd->selectFile(dir + "/picture");
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(fd)->accept();
        });
        answer.start(5);
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(shown, c.shown);
        // FilterIndex counts from 1 and the list from 0, so index 2 preselects entry 1.
        EXPECT_EQ(selected, c.shown.value(1));
        EXPECT_EQ(dialog.FilterIndex, 2);
        // No DefaultExt was set, so the name stays without an extension.
        EXPECT_EQ(dialog.FileName, dir + "/picture");
    }
}
