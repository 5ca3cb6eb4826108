// Lens calibration of the measurement view: scale, lens text and calibration caption
// per radio button, and the lens choice kept in the registry across views and runs.
#include "view_fixture.h"

#include <QLabel>
#include <QProcess>
#include <QRadioButton>

namespace {

using viewtest::ViewTest;

// Opens views at known screen sizes and checks what each lens button sets: the scale, the
// burned-in text and the caption. The later tests follow the lens choice through the registry,
// where it is stored under this key as one "True" or "False" per button. A choice is written when
// a view closes or is destroyed and read when the next one opens, in this process or in a second
// program that shares nothing but the registry file.
const QString kKey = QStringLiteral("software\\vorn\\capture\\Fm_showStretch");

struct LensCase {
    const char* button; // null: none selected
    // Millimetres per pixel at 768 rows, where a division is 768 / 5 = 153.6 pixels; for jr50 that
    // is 1 / 153.6.
    double scale768;
    const char* lensText;
    const char* caption;
};

// Names the case in test output; the null button has to be caught, as it cannot be streamed as
// text.
void PrintTo(const LensCase& c, std::ostream* os) {
    *os << (c.button ? c.button : "none");
}

class LensTest : public ViewTest, public ::testing::WithParamInterface<LensCase> {};

TEST_P(LensTest, RadioButtonSetsScaleTextAndCaption) {
    const LensCase& c = GetParam();
    open();
    if (c.button) {
        // Finds the button by its object name, so the names in the table must match those set in
        // the view.
        auto* radio = view->findChild<QRadioButton*>(c.button);
        ASSERT_TRUE(radio);
        view->JvPanel1->show();
        QTest::mouseClick(radio, Qt::LeftButton); // jr50Click applies it at once
    }
    // The null case has the same scale and texts as jr650, so only this check tells "none
    // selected" from a real choice of that lens.
    EXPECT_EQ(view->LensSelected(), c.button != nullptr);
    EXPECT_DOUBLE_EQ(view->scale(), c.scale768);
    EXPECT_EQ(view->lensText(), c.lensText);
    EXPECT_EQ(view->JvLabel1->text(), c.caption);
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, LensTest,
    ::testing::Values(LensCase{"jr50", 0.0065104166666666667, "50X",
                               "HOR. h50t/DIV   VERT. w50t/DIV"},
                      LensCase{"jr250", 0.3 / 153.6, "110X", "HOR. h110t/DIV   VERT. w110t/DIV"},
                      LensCase{"jr650", 0.13 / 153.6, "200X", "HOR. h200t/DIV   VERT. w200t/DIV"},
                      LensCase{nullptr, 0.13 / 153.6, "200X", "HOR. h200t/DIV   VERT. w200t/DIV"}));

TEST_F(ViewTest, ScaleFollowsTheViewHeight) {
    open(QSize(1920, 1080));
    view->jr50->setChecked(true);
    view->ApplyLens();
    // A fifth of 1080 rows is 216 pixels to the division, and jr50 has 1 mm per division.
    EXPECT_DOUBLE_EQ(view->scale(), 1.0 / 216.0);
}

TEST_F(ViewTest, CaptionTextsAreInsertedAsTheyAre) {
    setCalibrationTextsProvider([] {
        TCalibrationTexts t = viewtest::texts();
        // Looks like a QString placeholder: if the caption were filled in by one replacement after
        // another, the second text would land inside the first.
        t.H50 = "%1 mm";
        t.W50 = "0,5%";
        return t;
    });
    open();
    view->jr50->setChecked(true);
    view->ApplyLens();
    EXPECT_EQ(view->JvLabel1->text(), "HOR. %1 mm/DIV   VERT. 0,5%/DIV");
}

TEST_F(ViewTest, LensChoiceSurvivesTheNextView) {
    open();
    EXPECT_FALSE(view->LensSelected()); // nothing stored yet
    view->JvPanel1->show();
    QTest::mouseClick(view->jr250, Qt::LeftButton);
    key(Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
    // The "?" keeps a value that was not written apart from a stored "False"; closing has to write
    // all three buttons.
    EXPECT_EQ(registry::readString(kKey, "jr250_Checked").value_or("?"), "True");
    EXPECT_EQ(registry::readString(kKey, "jr50_Checked").value_or("?"), "False");
    EXPECT_EQ(registry::readString(kKey, "jr650_Checked").value_or("?"), "False");

    open();
    EXPECT_TRUE(view->jr250->isChecked());
    EXPECT_EQ(view->lensText(), "110X"); // ApplyLens ran after restoring
    EXPECT_EQ(view->JvLabel1->text(), "HOR. h110t/DIV   VERT. w110t/DIV");
}

TEST_F(ViewTest, UnreadableLensChoiceIsReportedAndTheViewCarriesOn) {
    registry::writeString(kKey, "jr50_Checked", "True");
    // The value for jr50 is valid, yet one unreadable value is enough to drop the whole stored
    // choice.
    registry::writeString(kKey, "jr650_Checked", "perhaps");
    open();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    EXPECT_TRUE(boxes.boxes[0].text.contains("perhaps")) << boxes.boxes[0].text.toStdString();
    // Nothing restored, and the lens of "none selected" applied.
    EXPECT_FALSE(view->LensSelected());
    EXPECT_EQ(view->lensText(), "200X");
    EXPECT_EQ(view->JvLabel1->text(), "HOR. h200t/DIV   VERT. w200t/DIV");
    // The view must still take keys after the error has been reported.
    key(Qt::Key_G);
    EXPECT_TRUE(view->gridShown());
}

TEST_F(ViewTest, LensChoiceIsSavedWhenTheViewIsDestroyedOpen) {
    open();
    view->jr650->setChecked(true);
    // Destroyed without Enter, so the destructor path has to save the choice.
    view.reset();
    EXPECT_EQ(registry::readString(kKey, "jr650_Checked").value_or("?"), "True");
}

// A second program run: the probe opens a view on the same registry file, reports
// the restored choice and may pick another one.
QString runProbe(const QString& registryFile, const QString& pick) {
    QProcess p;
    QStringList args{registryFile};
    // An empty pick is left out, so the probe only reports and changes nothing.
    if (!pick.isEmpty())
        args << pick;
    p.start(QStringLiteral(MEASURE_VIEW_PROBE), args);
    // The returned text matches no expected report, so a hung probe fails the caller's comparison.
    if (!p.waitForFinished(30000))
        return "probe did not finish";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST_F(ViewTest, LensChoiceSurvivesTheNextRun) {
    open();
    view->jr50->setChecked(true);
    // Closing writes the choice to the file before the probe starts.
    key(Qt::Key_Return);
    // The probe reports what it restored before it picks, so jr650 shows up only in the following
    // run.
    EXPECT_EQ(runProbe(registryFile, "jr650"), "jr50=1 jr250=0 jr650=0 lens=50X");
    EXPECT_EQ(runProbe(registryFile, QString()), "jr50=0 jr250=0 jr650=1 lens=200X");
    // The view closed above still has jr50 checked and is destroyed here before the new one reads
    // the registry. The test therefore also requires that a closed view does not save a second
    // time, which would overwrite the probe's jr650.
    open();
    EXPECT_TRUE(view->jr650->isChecked());
}

} // namespace
