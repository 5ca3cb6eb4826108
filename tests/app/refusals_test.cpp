// Refusals read back whole from the window: several set.ini values, the journal on a
// full disk under a long path, and a camera text that no longer holds once the
// picture is live again. A text cut at the window's edge named neither the file nor
// the reason.
#include "app_fixture.h"

#include "measure/MeasureJournal.h"

#include <QAction>
#include <QDir>
#include <QLabel>

#include <cerrno>

namespace {

using apptest::AppTest;
using namespace std::chrono_literals;

// The panel shows its whole text: inside the window, and tall enough for every
// line its width wraps the text into.
void expectShownWhole(TForm1* f, QLabel* panel) {
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return panel->height() >= panel->heightForWidth(panel->width()) && panel->width() > 300;
    })) << panel->height()
        << " < " << panel->heightForWidth(panel->width());
    const QRect inWindow(panel->mapTo(f, QPoint(0, 0)), panel->size());
    EXPECT_TRUE(f->rect().contains(inWindow)) << "inside the window";
    EXPECT_EQ(panel->toolTip(), panel->text());
}

TEST_F(AppTest, EveryRefusalIsShownWholeInTheStatusBar) {
    writeSetIni(QByteArray(apptest::DefaultSetIni) +
                "scale50=nan\r\nscale250=0,3\r\nscale650=1e308\r\n");
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    const QString data = dir + "/" + QString(120, 'd') + "/data";
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    for (const char* key : {"scale50=nan", "scale250=0,3", "scale650=1e308"})
        EXPECT_TRUE(f->statusText(1).contains(key))
            << key << ": " << f->statusText(1).toStdString();
    expectShownWhole(f, f->StatusPanel1);

    struct FullDisk {
        static ssize_t write(int, const void*, size_t) {
            errno = ENOSPC;
            return -1;
        }
    };
    const JournalWriteCall previous = setJournalWriteCall(&FullDisk::write);
    EXPECT_FALSE(appendJournalLine(QStringLiteral("measurement\n")));
    setJournalWriteCall(previous);
    qputenv("XDG_DATA_HOME", previousData);
    const QString journal = "Measurement journal not written: No space left on device (" + data +
                            "/capture/measurements.csv)";
    EXPECT_TRUE(f->statusText(1).contains(journal)) << f->statusText(1).toStdString();
    EXPECT_TRUE(f->statusText(1).contains("scale50=nan")) << "the earlier ones stay";
    expectShownWhole(f, f->StatusPanel1);
    EXPECT_EQ(f->StatusPanel0->width(), 200);
}

// Freeze during a stall says the camera delivered no picture; once frames come
// again that is no longer true and goes.
TEST_F(AppTest, TheCamerasNoPictureTextGoesWhenThePictureIsLiveAgain) {
    // Frames again only after Freeze's wait of a second has ended without one.
    useCameras("microscope:stall=300ms,resume=3000ms");
    apptest::ModalAnswerer answer([](QWidget* view) { view->close(); });
    TForm1* f = makeForm();
    f->show();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return f->statusText(0) == "No picture from the camera"; }));
    f->Freeze1->trigger();
    ASSERT_EQ(f->statusText(0), "The camera delivered no picture");
    EXPECT_EQ(answer.count, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return f->statusText(0).isEmpty(); }))
        << f->statusText(0).toStdString();
    EXPECT_TRUE(waitForLivePicture());
}

} // namespace
