// What the picture states about its scale: the division label from the scale in use
// (built-in, set.ini, the operator's calibration), the scale bar (key B), Shift+K's
// question and the calibration dialog's reasons, shown whole.
#include "view_fixture.h"

#include "measure/CalibrateDialog.h"
#include "measure/Lenses.h"
#include "measure/ScaleBar.h"
#include "measure/UserCalibration.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>

#include <cmath>

namespace {

using viewtest::ViewTest;

class ScaleTest : public ViewTest {
protected:
    void TearDown() override {
        setCalibrateDialogHost({});
        setLensCalibrationProvider({});
        QLocale::setDefault(QLocale::c());
        ViewTest::TearDown();
    }
    void openWith250() {
        open();
        view->jr250->setChecked(true);
        view->ApplyLens();
    }
    // The two numbers of "HOR. <h>mm/DIV   VERT. <v>mm/DIV (...)".
    static std::pair<double, double> numbers(const QString& label) {
        const QRegularExpression re(R"(HOR\. ([0-9.]+)mm/DIV   VERT\. ([0-9.]+)mm/DIV \((.+)\))");
        const auto m = re.match(label);
        if (!m.hasMatch())
            return {-1, -1};
        return {m.captured(1).toDouble(), m.captured(2).toDouble()};
    }
};

TEST_F(ScaleTest, TheDivisionLabelStatesTheScaleInUse) {
    // Built in: set.ini's words as they are.
    openWith250();
    EXPECT_EQ(view->JvLabel1->text(), "HOR. h110t/DIV   VERT. w110t/DIV");

    // set.ini's scale key: worked out from the scale, naming set.ini.
    setLensCalibrationProvider([] {
        TLensCalibration c;
        c.MmPerDivision[1] = 0.6;
        return c;
    });
    openWith250();
    auto [h, v] = numbers(view->JvLabel1->text());
    EXPECT_DOUBLE_EQ(h, std::round(view->scale() * (1024 / 7) * 100) / 100);
    EXPECT_DOUBLE_EQ(v, 0.6);
    EXPECT_TRUE(view->JvLabel1->text().endsWith("(set.ini)"));

    // The operator's calibration (K): that scale, naming it, also burned in.
    setCalibrateDialogHost([](TCalibrateDialog& d) {
        d.LengthEdit->setText("0.55");
        d.accept();
        return d.result();
    });
    key(Qt::Key_M);
    click(QPoint(100, 300));
    click(QPoint(356, 300));
    key(Qt::Key_K);
    const QString today = "calibrated " + QDate::currentDate().toString(Qt::ISODate);
    std::tie(h, v) = numbers(view->JvLabel1->text());
    EXPECT_DOUBLE_EQ(h, std::round(view->scale() * 146 * 100) / 100);
    EXPECT_DOUBLE_EQ(v, std::round(view->scale() * 153.6 * 100) / 100);
    EXPECT_EQ(v, 0.33); // 0.55 mm over 256 of 153.6 px
    EXPECT_TRUE(view->JvLabel1->text().endsWith("(" + today + ")"));
    const QString label = view->JvLabel1->text();
    key(Qt::Key_Return);
    TBitmap expected;
    expected.SetSize(1024, 768);
    expected.Canvas()->Font.SetSize(14);
    expected.Canvas()->Font.Color = clBlue;
    expected.Canvas()->TextOut(10, 10, label);
    const int w = expected.Canvas()->TextWidth(label);
    for (int x = 10; x < 10 + w; ++x)
        for (int y = 10; y < 30; ++y)
            ASSERT_EQ(pixel(x, y), expected.Canvas()->pixel(x, y)) << x << "," << y;
}

TEST_F(ScaleTest, ShiftKAsksAndNoKeepsTheCalibration) {
    ASSERT_TRUE(writeUserCalibration(1, 0.5, QDate(2026, 12, 18)));
    openWith250();
    ASSERT_EQ(view->calibrationSource(), "calibrated 2026-12-18");
    boxes.answer = IDNO;
    key(Qt::Key_K, Qt::ShiftModifier);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("250X"));
    EXPECT_EQ(boxes.boxes[0].type & 0xF, MB_YESNO);
    EXPECT_TRUE(boxes.boxes[0].type & MB_DEFBUTTON2); // No is the default
    EXPECT_EQ(view->calibrationSource(), "calibrated 2026-12-18");
    boxes.answer = IDYES;
    key(Qt::Key_K, Qt::ShiftModifier);
    EXPECT_EQ(view->calibrationSource(), "built-in");
    key(Qt::Key_K, Qt::ShiftModifier); // nothing left to remove: nothing asked
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST(CalibrateDialogReasons, EachRefusalSaysWhyAndALongOneIsShownWhole) {
    const struct {
        const char* typed;
        const char* reason;
    } cases[] = {{"abc", "\"abc\" is not a number"},
                 {"0", "A length of 0 cannot calibrate"},
                 {"-0.5", "cannot be negative"},
                 {"0,5", "has a comma: write the decimal point as \".\""},
                 {"1,000", "has a comma"},
                 {"1e9", "outside 0.001 to 100"}};
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TCalibrateDialog d(nullptr, "250X", 256, 0.5, "built-in", 768);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.LengthEdit->setText(c.typed);
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.CheckLabel->text().contains(c.reason)) << d.CheckLabel->text().toStdString();
        EXPECT_FALSE(d.mmPerDivision());
        // Wrapped, every line inside the label and the label inside the dialog.
        const QLabel* l = d.CheckLabel;
        EXPECT_GE(l->height(), l->heightForWidth(l->width()));
        EXPECT_LE(l->geometry().bottom(), d.rect().bottom());
    }
    // Under a comma locale the comma is the decimal separator.
    QLocale::setDefault(QLocale(QLocale::German));
    TCalibrateDialog d(nullptr, "250X", 256, 0.5, "built-in", 768);
    d.LengthEdit->setText("0,5");
    EXPECT_TRUE(d.mmPerDivision());
    QLocale::setDefault(QLocale::c());
}

TEST(ScaleBarLength, RoundLengthsAtMostAFifthOfTheWidth) {
    const struct {
        double max, expected;
    } cases[] = {{1.0, 1.0}, {0.99, 0.5},     {0.3, 0.2}, {0.2, 0.2}, {0.19, 0.1},
                 {7, 5},     {0.0049, 0.002}, {25, 20},   {0.5, 0.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundBarLength(c.max), c.expected) << c.max;
    // 250X on a 768-line view: 1024 px x 0.3/153.6 mm = 2 mm wide, a fifth 0.4 mm.
    const auto bar = scaleBarFor(0.3 / 153.6, 1024);
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->Mm, 0.2);
    EXPECT_EQ(bar->Pixels, 102); // 102.4
    EXPECT_EQ(bar->Text, "0.2 mm");
    EXPECT_FALSE(scaleBarFor(0, 1024));
}

// The longest run of black pixels in a row of the bar's box.
int longestBlackRun(const QImage& image, const QRect& box) {
    int best = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int run = 0;
        for (int x = box.left(); x <= box.right(); ++x) {
            run = (image.pixel(x, y) & 0xffffff) == 0 ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

TEST_F(ScaleTest, BShowsABarAsLongAsItsLabelAndEnterBurnsItIn) {
    open();
    key(Qt::Key_B); // no lens: no bar, and the view says why
    EXPECT_TRUE(view->scaleBarShown());
    QWidget* overlay = view->findChild<QWidget*>("ScaleBarOverlay");
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    key(Qt::Key_B);
    EXPECT_FALSE(overlay->isVisible());

    for (auto lens : {&TFm_showStretch::jr50, &TFm_showStretch::jr250, &TFm_showStretch::jr650}) {
        (view.get()->*lens)->setChecked(true);
        view->ApplyLens();
        key(Qt::Key_B);
        ASSERT_TRUE(overlay->isVisible());
        const auto bar = scaleBarFor(view->scale(), 1024);
        ASSERT_TRUE(bar);
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect box = scaleBarBox(*bar, QSize(1024, 768), 1);
        EXPECT_EQ(box.right(), 1024 - 11);
        // The drawn bar is the label's length at the lens's scale, within a pixel.
        const double expectedPx = bar->Mm / view->scale();
        EXPECT_NEAR(longestBlackRun(shown, box), expectedPx, 1.0) << bar->Text.toStdString();
        key(Qt::Key_B);
    }
    key(Qt::Key_B);
    key(Qt::Key_Return);
    const auto bar = scaleBarFor(view->scale(), 1024);
    const QRect box = scaleBarBox(*bar, QSize(1024, 768), 1);
    EXPECT_NEAR(longestBlackRun(view->resultBitmap()->Image(), box), bar->Mm / view->scale(), 1.0);
    // The frame kept for the other saves carries no bar.
    EXPECT_EQ(view->stretchedFrame()->Image().pixel(box.center()),
              view->stretchedFrame()->Image().pixel(5, 5));
}

} // namespace
