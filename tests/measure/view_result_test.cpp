// The saved measurement result says what was measured: a grid redrawn after the
// measurement, another lens chosen after it, Enter without one and a click that
// comes before the rubber band caught up, each read from the result's pixels.
#include "measure/Lenses.h"
#include "measure/LocaleFormat.h"
#include "view_fixture.h"

#include <QLabel>
#include <QRadioButton>

#include <functional>

namespace {

using viewtest::ViewTest;

// The burned-in labels, drawn the same way on a copy of the expected picture.
QImage burnedIn(const QImage& base, const QStringList& lines) {
    TBitmap b;
    b.setImage(base, pf32bit);
    b.Canvas()->Font.Color = clBlue;
    b.Canvas()->Font.SetSize(14);
    for (int i = 0; i < lines.size(); ++i)
        b.Canvas()->TextOut(10, 10 + 30 * i, lines[i]);
    return b.Image().copy();
}

class ResultTest : public ViewTest {
public:
    using ViewTest::click;
    using ViewTest::key;
    using ViewTest::move;
    using ViewTest::view;
    void measure(QPoint a, QPoint b) {
        key(Qt::Key_M);
        click(a);
        click(b);
    }
    void chooseLens(QRadioButton* lens) {
        view->JvPanel1->show();
        QTest::mouseClick(lens, Qt::LeftButton);
    }
    bool red(int x, int y) { return pixel(x, y) == clRed; }
    // A horizontal red line from a to b (between the marks), nothing red beyond them,
    // and a white-filled mark on each end.
    void expectLine(QPoint a, QPoint b) {
        for (int x = a.x() + 6; x < b.x() - 5; ++x)
            ASSERT_TRUE(red(x, a.y())) << "no line at " << x << "," << a.y();
        EXPECT_FALSE(red(a.x() - 7, a.y()));
        EXPECT_FALSE(red(b.x() + 7, b.y()));
        EXPECT_EQ(pixel(a.x() + 1, a.y() + 1), clWhite);
        EXPECT_EQ(pixel(b.x() + 1, b.y() + 1), clWhite);
    }
};

struct ResultCase {
    const char* name;
    std::function<void(ResultTest&)> act; // after the lens is chosen
    bool measured;                        // a line from A to B and its length
    int lens;                             // the lens the result must name
};

const QPoint A(100, 300), B(400, 300); // 300 pixels

TEST_F(ResultTest, TheResultPictureShowsExactlyWhatWasMeasured) {
    const ResultCase cases[] = {
        {"grid recoloured with C after measuring",
         [](ResultTest& t) {
             t.key(Qt::Key_G);
             t.measure(A, B);
             t.key(Qt::Key_C);
         },
         true, 1},
        {"grid shown, then hidden after measuring",
         [](ResultTest& t) {
             t.measure(A, B);
             t.key(Qt::Key_G);
             t.key(Qt::Key_G);
         },
         true, 1},
        {"another lens chosen after measuring",
         [](ResultTest& t) {
             t.measure(A, B);
             t.chooseLens(t.view->jr50);
             t.view->JvPanel1->hide();
         },
         true, 0},
        {"Enter without a measurement", [](ResultTest&) {}, false, 1},
        {"a move and the click in one batch",
         [](ResultTest& t) {
             t.key(Qt::Key_M);
             t.click(A);
             const QPoint elsewhere(400, 150);
             t.move(elsewhere);
             ASSERT_TRUE(testsupport::waitUntil([&] {
                 return t.view->JvLabel9->text().contains(
                     formatFixed(t.view->LineLength(Point(A.x(), A.y()), Point(400, 150)), 8, 4));
             }));
             // The pointer moves on and clicks before the next rubber-band step.
             QTest::mouseMove(t.view->windowHandle(), B);
             t.click(B);
         },
         true, 1},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        view->jr250->setChecked(true);
        view->ApplyLens();
        c.act(*this);
        const QImage before = view->resultBitmap()->Image().copy();
        key(Qt::Key_Return);
        ASSERT_EQ(view->result(), mrOk);
        QStringList lines = {view->JvLabel1->text(), QString::fromLatin1(lensRow(c.lens).LensText)};
        if (c.measured) {
            expectLine(A, B);
            // Pixel distance times the scale of the lens the picture names.
            lines << "(" + formatFixed(300 * lensScale(c.lens, 768), 8, 4) + "     mm)";
            EXPECT_EQ(view->lensText(), lensRow(c.lens).LensText);
            EXPECT_EQ(view->measurement().Millimetres, 300 * lensScale(c.lens, 768));
        } else {
            for (int x = A.x(); x <= B.x(); ++x)
                ASSERT_FALSE(red(x, A.y()));
            EXPECT_FALSE(view->hasMeasurement());
        }
        EXPECT_EQ(view->resultBitmap()->Image(), burnedIn(before, lines));
        // Nothing of the click on the way: the rubber band's last place is gone.
        EXPECT_FALSE(red(250, 225));
    }
}

// A fault mended: M used to forget the completed measurement while its line stayed
// on the picture, so Enter burned in a line without its length.
TEST_F(ResultTest, MThenEnterKeepsTheLastMeasurementWithItsLine) {
    open();
    view->jr250->setChecked(true);
    view->ApplyLens();
    measure(A, B);
    const QString length = view->JvLabel8->text();
    key(Qt::Key_M);
    EXPECT_TRUE(view->hasMeasurement());
    key(Qt::Key_G); // a rebuilt picture: the kept line is drawn again
    expectLine(A, B);
    const QImage before = view->resultBitmap()->Image().copy();
    key(Qt::Key_Return);
    EXPECT_EQ(view->resultBitmap()->Image(),
              burnedIn(before, {view->JvLabel1->text(), "110X", length}));
    EXPECT_TRUE(view->resultComment().contains("; length "));
}

} // namespace
