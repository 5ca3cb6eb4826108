// The measurement journal through the main window: measurements kept in two
// freezes and a saved Measure Result give three well-formed lines naming the
// camera; other saves add none; set.ini's lens calibration reaches the view, the
// length and the journal, and an unusable value is named once at start-up.
#include "app_fixture.h"

#include "measure/MeasureJournal.h"
#include "measure/uFm_showStretch.h"
#include "tests/support/journal_reader.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

using apptest::AppTest;
using apptest::ModalAnswerer;
using journaltest::readJournal;

class JournalThroughTheWindow : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        previousData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit());
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", previousData);
        AppTest::TearDown();
    }
    QString journal() const { return dir + "/data/capture/measurements.csv"; }

    // Freezes and, in the view, measures from a to b with the 250X lens and keeps it.
    bool freezeMeasureAndKeep(QPoint a, QPoint b) {
        ModalAnswerer answer([a, b](QWidget* modal) {
            auto* view = qobject_cast<TFm_showStretch*>(modal);
            if (!view)
                return;
            view->jr250->setChecked(true);
            view->ApplyLens();
            QTest::keyClick(view, Qt::Key_M);
            QTest::mouseClick(view->StretchedImage, Qt::LeftButton, Qt::NoModifier, a);
            QTest::mouseClick(view->StretchedImage, Qt::LeftButton, Qt::NoModifier, b);
            QTest::keyClick(view, Qt::Key_Return);
        });
        form->Freeze1->trigger();
        return answer.count == 1;
    }

    QByteArray previousData;
};

TEST_F(JournalThroughTheWindow, TwoKeptMeasurementsAndASavedResultGiveThreeLines) {
    TForm1* f = makeForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeMeasureAndKeep(QPoint(100, 100), QPoint(356, 100)));
    f->Preview1->trigger();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeMeasureAndKeep(QPoint(300, 200), QPoint(300, 328)));
    saves.choose(dir + "/frame.jpg", 1);
    f->SavetoJPG1->trigger();
    saves.choose(dir + "/screen.bmp", 2);
    f->SavetoBMP1->trigger();
    saves.choose(dir + "/result.bmp", 3);
    f->SavetoBMP1->trigger();
    ASSERT_TRUE(QFile::exists(dir + "/result.bmp"));

    const journaltest::Journal j = readJournal(journal());
    ASSERT_TRUE(j.wellFormed) << j.problem.toStdString();
    EXPECT_EQ(j.header.join(','), journalHeader().trimmed());
    ASSERT_EQ(j.rows.size(), 3u);
    const int pixels[] = {256, 128};
    for (int i = 0; i < 2; ++i) {
        const QStringList& m = j.rows[i];
        EXPECT_EQ(m[0], "measurement");
        EXPECT_EQ(m[2], "Simulated Microscope Camera");
        EXPECT_EQ(m[3], "110X");
        EXPECT_EQ(m[4], "1024x768");
        EXPECT_EQ(m[9].toInt(), pixels[i]);
        EXPECT_EQ(m[10], QString::number(pixels[i] * 0.3 / 153.6, 'f', 6));
        EXPECT_EQ(m[12], "built-in");
    }
    EXPECT_EQ(j.rows[0][10], "0.500000");
    EXPECT_EQ(j.rows[2][0], "picture");
    EXPECT_EQ(j.rows[2][2], "Simulated Microscope Camera");
    EXPECT_EQ(j.rows[2][13], dir + "/result.bmp");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(JournalThroughTheWindow, SetIniCalibrationScalesTheLengthAndIsNamedInTheJournal) {
    writeSetIni(QByteArray(apptest::DefaultSetIni) +
                "scale250=0.6\r\nSCALE50=1,0\r\nscale650=\r\n");
    journaltest::WarningLog log("capture.measure");
    TForm1* f = makeForm();
    ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines[0].contains("scale50")) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains("1,0")) << log.lines[0].toStdString();
    EXPECT_DOUBLE_EQ(f->lensCalibration().MmPerDivision[1], 0.6);
    EXPECT_FALSE(f->lensCalibration().fromSetIni(0));
    EXPECT_FALSE(f->lensCalibration().fromSetIni(2));

    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeMeasureAndKeep(QPoint(100, 100), QPoint(356, 100)));
    EXPECT_EQ(log.lines.size(), 1); // named once, not again by the view
    const journaltest::Journal j = readJournal(journal());
    ASSERT_EQ(j.rows.size(), 1u);
    EXPECT_EQ(j.rows[0][10], "1.000000"); // 256 px at 0.6 mm per 153.6 px
    EXPECT_DOUBLE_EQ(j.rows[0][11].toDouble(), 0.6 / 153.6);
    EXPECT_EQ(j.rows[0][12], "set.ini");
}

// The saved Measure Result carries its measurement: a JPEG in its comment (read
// with rdjpgcom), and every picture line names the measurement by its time stamp.
TEST_F(JournalThroughTheWindow, TheSavedResultCarriesItsMeasurement) {
    TForm1* f = makeForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeMeasureAndKeep(QPoint(100, 100), QPoint(356, 100)));
    saves.choose(dir + "/result.jpg", 3);
    f->SavetoJPG1->trigger();
    saves.choose(dir + "/result.bmp", 3);
    f->SavetoBMP1->trigger();
    saves.choose(dir + "/frame.jpg", 1);
    f->SavetoJPG1->trigger();

    const QString tool = QStandardPaths::findExecutable("rdjpgcom");
    ASSERT_FALSE(tool.isEmpty()) << "rdjpgcom (libjpeg-turbo-progs) is missing";
    auto comment = [&](const QString& file) {
        QProcess p;
        p.start(tool, {"-raw", file});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString text = comment(dir + "/result.jpg");
    for (const char* part : {"lens 110X", "scale 0.001953125 mm/px", "length 0.5000 mm (256 px)",
                             "calibration built-in"})
        EXPECT_TRUE(text.contains(part)) << part << " not in: " << text.toStdString();
    EXPECT_EQ(comment(dir + "/frame.jpg"), ""); // only the result carries one

    const journaltest::Journal j = readJournal(journal());
    ASSERT_TRUE(j.wellFormed) << j.problem.toStdString();
    ASSERT_EQ(j.rows.size(), 3u);
    const QStringList& m = j.rows[0];
    EXPECT_TRUE(text.contains("measured " + m[1])) << text.toStdString();
    for (int picture : {1, 2}) {
        const QStringList& p = j.rows[picture];
        EXPECT_EQ(p[0], "picture");
        EXPECT_EQ(p[14], m[1]); // the measurement it shows
        EXPECT_EQ(p.mid(3, 10), m.mid(3, 10));
    }
    EXPECT_EQ(j.rows[1][13], dir + "/result.jpg");
    EXPECT_EQ(j.rows[2][13], dir + "/result.bmp");
}

// Refusals reach the status bar's second panel, once per cause: a set.ini value
// not used, and a journal on a full disk with the real reason.
TEST_F(JournalThroughTheWindow, RefusalsAreShownOnceInTheStatusBar) {
    writeSetIni(QByteArray(apptest::DefaultSetIni) + "scale250=0,3\r\n");
    TForm1* f = makeForm();
    EXPECT_TRUE(f->statusText(1).contains("scale250=0,3")) << f->statusText(1).toStdString();
    EXPECT_EQ(f->StatusPanel1->toolTip(), f->statusText(1));
    // Readable: the rest of the bar.
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_TRUE(testsupport::waitUntil([&] { return f->StatusPanel1->width() > 300; }))
        << f->StatusPanel1->width();
    EXPECT_EQ(f->StatusPanel0->geometry().left(), 0);
    EXPECT_EQ(f->StatusPanel0->width(), 200);

    // The journal on a full disk: every write of a line fails with ENOSPC (a device
    // node in the journal's place is refused for what it is).
    struct FullDisk {
        static ssize_t write(int, const void*, size_t) {
            errno = ENOSPC;
            return -1;
        }
    };
    const JournalWriteCall previous = setJournalWriteCall(&FullDisk::write);
    struct Restore {
        JournalWriteCall call;
        ~Restore() { setJournalWriteCall(call); }
    } restore{previous};
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeMeasureAndKeep(QPoint(100, 100), QPoint(356, 100)));
    EXPECT_TRUE(f->statusText(1).contains("No space left on device"))
        << f->statusText(1).toStdString();
    f->setStatusText(1, QString());
    f->Preview1->trigger();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeMeasureAndKeep(QPoint(100, 100), QPoint(356, 100)));
    EXPECT_EQ(f->statusText(1), ""); // not again for the same cause
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
