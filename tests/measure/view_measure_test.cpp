// The two-point measurement: lengths, label texts with their spacing and the
// locale's separator, the warning without a lens, the rubber band, marks and lines
// left on the picture, and the labels burned in by Enter.
#include "measure/LocaleFormat.h"
#include "view_fixture.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>

namespace {

using viewtest::kGrey;
using viewtest::ViewTest;

const TColor kFrame = RGB(kGrey, kGrey, kGrey);

class MeasureTest : public ViewTest {
protected:
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        ViewTest::TearDown();
    }
    // Pixels of one colour in the 10 x 10 box of a mark.
    int countAround(QPoint c, TColor colour) {
        int n = 0;
        for (int y = c.y() - 5; y < c.y() + 5; ++y)
            for (int x = c.x() - 5; x < c.x() + 5; ++x)
                n += pixel(x, y) == colour;
        return n;
    }
    QString running(QPoint a, QPoint b) {
        return "Length: " +
               formatFixed(view->LineLength(Point(a.x(), a.y()), Point(b.x(), b.y())), 8, 4) +
               "  mm";
    }
    void openWithLens(QRadioButton* TFm_showStretch::*lens, QSize screen = QSize(1024, 768)) {
        open(screen);
        (view.get()->*lens)->setChecked(true);
        view->ApplyLens();
    }
    // Places the first point, lets the rubber band follow the pointer to `second`,
    // waits for the step that draws it, and clicks there.
    void measure(QPoint first, QPoint second, Qt::MouseButton button = Qt::LeftButton) {
        key(Qt::Key_M);
        ASSERT_EQ(view->JvLabel5->text(), "Select the first point.");
        click(first, button);
        ASSERT_EQ(view->JvLabel5->text(), "Select the second point.");
        ASSERT_TRUE(view->Timer1->Enabled());
        const QString running = this->running(first, second);
        view->JvLabel9->setText(QString());
        move(second);
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->JvLabel9->text() == running; }))
            << view->JvLabel9->text().toStdString();
        click(second, button);
    }
};

struct LengthCase {
    TPoint a, b;
    int pixels;
};

TEST_F(MeasureTest, LineLengthIsTruncatedWholePixelsTimesTheScale) {
    openWithLens(&TFm_showStretch::jr50);
    const LengthCase cases[] = {
        {{100, 100}, {103, 104}, 5}, {{100, 100}, {101, 101}, 1}, {{100, 100}, {100, 100}, 0},
        {{1, 1}, {1023, 767}, 1277}, // 1277.8... truncated, not rounded
        {{103, 104}, {100, 100}, 5},
    };
    for (const LengthCase& c : cases)
        EXPECT_DOUBLE_EQ(view->LineLength(c.a, c.b), c.pixels * view->scale())
            << c.a.X << "," << c.a.Y << " " << c.b.X << "," << c.b.Y;
    EXPECT_DOUBLE_EQ(view->scale(), 1.0 / 153.6);
}

struct LabelCase {
    QRadioButton* TFm_showStretch::*lens;
    QLocale::Language language;
    const char* result;
    const char* running;
};

TEST_F(MeasureTest, ResultAndRunningLabelsKeepTheirSpacingAndTheLocaleSeparator) {
    const LabelCase cases[] = {
        {&TFm_showStretch::jr50, QLocale::C, "(  0.6510     mm)", "Length:   0.6510  mm"},
        {&TFm_showStretch::jr650, QLocale::C, "(  0.0846     mm)", "Length:   0.0846  mm"},
        {&TFm_showStretch::jr50, QLocale::German, "(  0,6510     mm)", "Length:   0,6510  mm"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.result);
        QLocale::setDefault(QLocale(c.language));
        openWithLens(c.lens);
        measure(QPoint(100, 200), QPoint(200, 200));
        EXPECT_EQ(view->JvLabel8->text(), c.result);
        EXPECT_EQ(view->JvLabel9->text(), c.running);
        EXPECT_EQ(view->JvLabel5->text(), "Show Result");
        EXPECT_FALSE(view->JvPanel2->isVisible());
        EXPECT_TRUE(view->JvPanel3->isVisible());
        QWidget* top = view->childAt(view->JvPanel3->geometry().center());
        EXPECT_TRUE(top == view->JvPanel3 || view->JvPanel3->isAncestorOf(top));
        EXPECT_FALSE(view->measuring());
        EXPECT_EQ(view->pointState(), 2);
        EXPECT_FALSE(view->Timer1->Enabled());
    }
}

TEST_F(MeasureTest, MWithoutLensWarnsAndChangesNothing) {
    open();
    key(Qt::Key_M);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Please select a lens");
    EXPECT_EQ(boxes.boxes[0].caption, "Warning");
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(boxes.boxes[0].type & 0xF, MB_OK);
    EXPECT_FALSE(view->measuring());
    EXPECT_EQ(view->pointState(), 0);
    EXPECT_FALSE(view->JvPanel2->isVisible());
    const QImage before = view->resultBitmap()->Image().copy();
    click(QPoint(50, 50)); // no measurement: no point, no mark
    EXPECT_EQ(view->resultBitmap()->Image(), before);
}

TEST_F(MeasureTest, MDuringAMeasurementIsIgnored) {
    openWithLens(&TFm_showStretch::jr50);
    key(Qt::Key_M);
    click(QPoint(100, 100));
    key(Qt::Key_M);
    EXPECT_EQ(view->pointState(), 2);
    EXPECT_EQ(view->firstPoint(), Point(100, 100));
    EXPECT_EQ(view->JvLabel5->text(), "Select the second point.");
}

TEST_F(MeasureTest, TwoMeasurementsLeaveBothLinesAndAllMarks) {
    openWithLens(&TFm_showStretch::jr250);
    measure(QPoint(100, 100), QPoint(300, 100));
    measure(QPoint(100, 400), QPoint(100, 600), Qt::RightButton);
    EXPECT_EQ(view->JvLabel8->text(), "(" + formatFixed(200 * view->scale(), 8, 4) + "     mm)");
    // Red lines between the marks, white-filled marks at the four clicks.
    EXPECT_EQ(pixel(200, 100), clRed);
    EXPECT_EQ(pixel(100, 500), clRed);
    for (QPoint p : {QPoint(100, 100), QPoint(300, 100), QPoint(100, 400), QPoint(100, 600)})
        EXPECT_EQ(pixel(p.x() + 1, p.y() + 1), clWhite) << p.x() << "," << p.y();
    // The first mark was drawn before any line: black outline; later ones red.
    EXPECT_GT(countAround(QPoint(100, 100), clBlack), 0);
    for (QPoint p : {QPoint(300, 100), QPoint(100, 400), QPoint(100, 600)}) {
        EXPECT_EQ(countAround(p, clBlack), 0);
        EXPECT_GT(countAround(p, clRed), 0);
    }
    // Away from lines and marks the frame is untouched.
    EXPECT_EQ(pixel(200, 300), kFrame);
    EXPECT_EQ(pixel(200, 101), kFrame);
}

TEST_F(MeasureTest, RubberBandPutsBackWhatItCovered) {
    openWithLens(&TFm_showStretch::jr50);
    const QImage clean = view->resultBitmap()->Image().copy();
    key(Qt::Key_M);
    click(QPoint(100, 100));
    QImage withMark = view->resultBitmap()->Image().copy();
    // 360, 403 and 22 pixels: each step's label tells which line it drew.
    for (QPoint p : {QPoint(400, 300), QPoint(150, 500), QPoint(120, 110)}) {
        view->JvLabel9->setText(QString());
        move(p);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return view->JvLabel9->text() == running(QPoint(100, 100), p); }));
    }
    // Only the last line is on the picture; the earlier ones were erased.
    QImage now = view->resultBitmap()->Image();
    EXPECT_EQ(now.pixel(250, 200), withMark.pixel(250, 200));
    EXPECT_EQ(now.pixel(125, 300), withMark.pixel(125, 300));
    EXPECT_EQ(view->resultBitmap()->Canvas()->pixel(110, 105), clRed);
    EXPECT_NE(clean, withMark);
}

// The burned-in labels, drawn the same way on a copy of the expected picture.
QImage expectedBurnIn(const QImage& base, const QStringList& lines) {
    TBitmap b;
    b.setImage(base, pf32bit);
    b.Canvas()->Font.Color = clBlue;
    b.Canvas()->Font.SetSize(14);
    for (int i = 0; i < lines.size(); ++i)
        b.Canvas()->TextOut(10, 10 + 30 * i, lines[i]);
    return b.Image().copy();
}

// A fault fixed: the design text "(0.5     mm)" looked like a real length.
TEST_F(MeasureTest, EnterWithoutMeasurementBurnsTheLabelAndLensButNoLength) {
    openWithLens(&TFm_showStretch::jr250);
    const QImage clean = view->resultBitmap()->Image().copy();
    key(Qt::Key_Return);
    EXPECT_EQ(view->result(), mrOk);
    const QImage burned = view->resultBitmap()->Image();
    EXPECT_EQ(burned.format(), QImage::Format_RGB32);
    EXPECT_EQ(burned.size(), QSize(1024, 768));
    EXPECT_EQ(burned, expectedBurnIn(clean, {"HOR. h110t/DIV   VERT. w110t/DIV", "110X"}));
    // Blue text on white boxes.
    bool blue = false, white = false;
    for (int y = 40; y < 60; ++y)
        for (int x = 10; x < 60; ++x) {
            blue |= view->resultBitmap()->Canvas()->pixel(x, y) == clBlue;
            white |= view->resultBitmap()->Canvas()->pixel(x, y) == clWhite;
        }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(white);
}

TEST_F(MeasureTest, EnterBurnsTheLastResultOverGridAndLines) {
    openWithLens(&TFm_showStretch::jr50);
    key(Qt::Key_G);
    measure(QPoint(100, 200), QPoint(200, 200));
    const QImage before = view->resultBitmap()->Image().copy();
    key(Qt::Key_Return);
    EXPECT_EQ(
        view->resultBitmap()->Image(),
        expectedBurnIn(before, {"HOR. h50t/DIV   VERT. w50t/DIV", "50X", "(  0.6510     mm)"}));
}

TEST_F(MeasureTest, ChangingTheLensDuringAMeasurementUsesTheNewScale) {
    openWithLens(&TFm_showStretch::jr50);
    key(Qt::Key_M);
    click(QPoint(100, 200));
    view->JvPanel1->show();
    QTest::mouseClick(view->jr650, Qt::LeftButton);
    click(QPoint(200, 200));
    EXPECT_EQ(view->JvLabel8->text(), "(  0.0846     mm)");
}

TEST_F(MeasureTest, GridDuringAMeasurementRebuildsThePictureAndItGoesOn) {
    openWithLens(&TFm_showStretch::jr50);
    key(Qt::Key_M);
    click(QPoint(100, 200));
    key(Qt::Key_G);
    EXPECT_EQ(pixel(101, 201), kFrame); // the mark went with the old picture
    EXPECT_TRUE(view->measuring());
    click(QPoint(100, 300));
    EXPECT_EQ(view->JvLabel8->text(), "(  0.6510     mm)");
}

TEST_F(MeasureTest, ClicksOnAPanelPlaceNoPoint) {
    openWithLens(&TFm_showStretch::jr50);
    key(Qt::Key_M);
    ASSERT_TRUE(view->JvPanel2->isVisible());
    // Through the window, as a person clicks: the panel lies over the picture.
    const QPoint onPanel = view->JvPanel2->geometry().center();
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, onPanel);
    EXPECT_EQ(view->pointState(), 1);
    const QPoint onPicture(300, 300);
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, onPicture);
    EXPECT_EQ(view->pointState(), 2);
    EXPECT_EQ(view->firstPoint(), Point(300, 300));
}

TEST_F(MeasureTest, RubberBandAfterAGridSwitchLeavesTheNewPictureWhole) {
    openWithLens(&TFm_showStretch::jr50);
    key(Qt::Key_M);
    click(QPoint(100, 100));
    move(QPoint(400, 300));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view->JvLabel9->text() == running(QPoint(100, 100), QPoint(400, 300)); }));
    key(Qt::Key_G); // rebuilt with the grid; the old line is gone with the old picture
    move(QPoint(120, 110));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view->JvLabel9->text() == running(QPoint(100, 100), QPoint(120, 110)); }));
    // Grid lines inside the old line's box are still there.
    EXPECT_EQ(pixel(300, 153), clBlack);
    EXPECT_EQ(pixel(294, 250), clBlack);
    EXPECT_EQ(pixel(250, 200), kFrame);
}

TEST_F(MeasureTest, FirstPointInRowZeroDrawsNoRubberBandButMeasures) {
    openWithLens(&TFm_showStretch::jr50);
    key(Qt::Key_M);
    click(QPoint(100, 0));
    const QImage withMark = view->resultBitmap()->Image().copy();
    move(QPoint(100, 300));
    view->Timer1Timer(view->Timer1); // one step, as the timer would run it
    EXPECT_TRUE(view->Timer1->Enabled());
    EXPECT_EQ(view->resultBitmap()->Image(), withMark);
    EXPECT_EQ(view->JvLabel9->text(), "Length:");
    click(QPoint(100, 100));
    EXPECT_EQ(view->JvLabel8->text(), "(  0.6510     mm)");
}

} // namespace
