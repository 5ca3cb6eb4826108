// Save to TIFF through the main window: each variant read back with tifffile carries
// its own pixel size (per millimetre, unit mm, as ImageJ writes it), the measurement result
// its lengths, a view without a lens none; the dialog opens in the last save folder.
#include "app_fixture.h"

#include "app/SaveFolder.h"
#include "measure/MeasureJournal.h"
#include "measure/uFm_showStretch.h"
#include "tests/support/journal_reader.h"

#include "platform/vcl/bitmap.h"
#include "platform/vcl/image.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRadioButton>

namespace {

using apptest::AppTest;
using apptest::ModalAnswerer;

QJsonObject tiffFacts(const QString& file, QPoint at) {
    QProcess p;
    p.start("/usr/bin/python3",
            {QStringLiteral(TIFF_FACTS), file, QString::number(at.x()), QString::number(at.y())});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "tifffile: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

class TiffSave : public AppTest {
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
    // Freezes; in the view, with the lens (none: no lens), three lines, the last
    // taken back, a fourth, the scale bar, and Enter.
    bool freezeAndMeasure(QRadioButton* TFm_showStretch::*lens) {
        ModalAnswerer answer([lens](QWidget* modal) {
            auto* view = qobject_cast<TFm_showStretch*>(modal);
            if (!view)
                return;
            if (lens) {
                (view->*lens)->setChecked(true);
                view->ApplyLens();
                for (auto [a, b] : {std::pair{QPoint(100, 200), QPoint(356, 200)},
                                    {QPoint(100, 300), QPoint(612, 300)},
                                    {QPoint(300, 400), QPoint(351, 400)}}) {
                    QTest::keyClick(view, Qt::Key_M);
                    QTest::mouseClick(view->StretchedImage, Qt::LeftButton, Qt::NoModifier, a);
                    QTest::mouseClick(view->StretchedImage, Qt::LeftButton, Qt::NoModifier, b);
                }
                QTest::keyClick(view, Qt::Key_Backspace);
                QTest::keyClick(view, Qt::Key_M);
                QTest::mouseClick(view->StretchedImage, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(100, 500));
                QTest::mouseClick(view->StretchedImage, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(202, 500));
                QTest::keyClick(view, Qt::Key_B);
            }
            QTest::keyClick(view, Qt::Key_Return);
        });
        form->Freeze1->trigger();
        return answer.count == 1;
    }
    QByteArray previousData;
};

TEST_F(TiffSave, EachVariantStatesItsOwnPixelSize) {
    makeForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeAndMeasure(&TFm_showStretch::jr250));
    const double viewScale = 0.3 / 153.6; // 250X on the 768-line view
    const struct {
        int variant;
        int width, height;
    } cases[] = {{1, 640, 480}, {2, 1024, 768}, {3, 1024, 768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        const QString file = dir + QString("/out%1/picture.tif").arg(c.variant);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        saves.choose(file, c.variant);
        form->SavetoTIFF1->trigger();
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
        const QJsonObject t = tiffFacts(file, QPoint(c.width / 2, c.height - 3));
        EXPECT_EQ(t["width"].toInt(), c.width);
        EXPECT_EQ(t["height"].toInt(), c.height);
        EXPECT_EQ(t["samples"].toInt(), 3);
        EXPECT_EQ(t["bits"].toInt(), 8);
        EXPECT_EQ(t["resunit"].toInt(), 1); // none: the unit is the description's
        EXPECT_EQ(t["imagej_unit"].toString(), "mm");
        // Pixels per millimetre of the specimen: the view's scale carried to the
        // variant's height.
        const double mmPerPixel = viewScale * 768 / c.height;
        EXPECT_NEAR(t["xres"].toDouble(), 1 / mmPerPixel, 1e-3);
        EXPECT_NEAR(t["yres"].toDouble(), 1 / mmPerPixel, 1e-3);
        // The picture itself: the pixel read back is the saved picture's.
        const TBitmap* saved = c.variant == 3   ? form->measureResult()
                               : c.variant == 2 ? form->scaledImage()->Picture()->Bitmap()
                                                : form->Image1->Picture()->Bitmap();
        const QRgb expected = saved->Image().pixel(c.width / 2, c.height - 3);
        const QJsonArray px = t["pixel"].toArray();
        EXPECT_EQ(qRgb(px[0].toInt(), px[1].toInt(), px[2].toInt()),
                  (expected & 0xffffff) | 0xff000000);
        const QString description = t["description"].toString();
        if (c.variant == 3) {
            EXPECT_TRUE(description.contains("lengths 1: 0.5000 mm (256 px), 2: 1.0000 mm "
                                             "(512 px), 3: 0.1992 mm (102 px)"))
                << description.toStdString();
            EXPECT_TRUE(description.contains("lens 110X"));
        }
        // The next dialog opens where this file went.
        EXPECT_EQ(lastSaveFolder(), QFileInfo(file).absolutePath());
        if (qEnvironmentVariableIsSet("CAPTURE_KEEP_TIFF")) // for a look in ImageJ
            QFile::copy(file, qEnvironmentVariable("CAPTURE_KEEP_TIFF") +
                                  QString("/variant%1.tif").arg(c.variant));
    }
    saves.choose(dir + "/again.tif", 1);
    form->SavetoTIFF1->trigger();
    EXPECT_EQ(saves.shown.back().initialDir, dir + "/out3");
    EXPECT_EQ(saves.shown.front().initialDir, "");

    const journaltest::Journal j = journaltest::readJournal(dir + "/data/capture/measurements.csv");
    ASSERT_TRUE(j.wellFormed) << j.problem.toStdString();
    ASSERT_EQ(j.rows.size(), 4u); // three measurements, one saved measure result
    EXPECT_EQ(j.rows[2][14], "3");
    EXPECT_EQ(j.rows[3][0], "picture");
    EXPECT_TRUE(j.rows[3][13].endsWith("out3/picture.tif"));
}

TEST_F(TiffSave, WithoutALensTheFileCarriesNoPixelSizeAndTheStatusBarSaysSo) {
    makeForm();
    ASSERT_TRUE(waitForLivePicture());
    ASSERT_TRUE(freezeAndMeasure(nullptr));
    const QString file = dir + "/plain.tif";
    saves.choose(file, 3);
    form->SavetoTIFF1->trigger();
    const QJsonObject t = tiffFacts(file, QPoint(1, 1));
    EXPECT_EQ(t["width"].toInt(), 1024);
    EXPECT_TRUE(t["xres"].isNull() || t["xres"].toDouble() == 1.0);
    EXPECT_TRUE(t["imagej_unit"].isNull());
    EXPECT_TRUE(form->statusText(0).contains("without a pixel size"))
        << form->statusText(0).toStdString();
    // The picture line of a result without a length still names its lens and scale.
    const journaltest::Journal j = journaltest::readJournal(dir + "/data/capture/measurements.csv");
    ASSERT_TRUE(j.wellFormed) << j.problem.toStdString();
    ASSERT_EQ(j.rows.size(), 1u);
    EXPECT_EQ(j.rows[0][0], "picture");
    EXPECT_EQ(j.rows[0][3], "200X");
    EXPECT_EQ(j.rows[0][9], "");
    EXPECT_NEAR(j.rows[0][11].toDouble(), 0.13 / 153.6, 1e-12);
    EXPECT_EQ(j.rows[0][12], "built-in");
}

} // namespace
