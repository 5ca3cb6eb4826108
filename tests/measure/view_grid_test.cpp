// The grid of the measurement view, checked on the picture's pixels: line places per
// screen size, the five colours of C, and G restoring the clean frame.
#include "view_fixture.h"

#include <QFrame>
#include <QRadioButton>

#include <set>

namespace {

using viewtest::kGrey;
using viewtest::ViewTest;

const TColor kFrame = RGB(kGrey, kGrey, kGrey);

struct GridCase {
    QSize screen;
    std::set<int> rows;    // y of the horizontal lines
    std::set<int> columns; // x of the vertical lines
};

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.screen.width() << 'x' << c.screen.height();
}

class GridTest : public ViewTest, public ::testing::WithParamInterface<GridCase> {
protected:
    // Every pixel of one column and one row that cross no line in the other
    // direction: exactly the lines are drawn, in `colour`, nothing else changed.
    void expectGrid(const GridCase& g, TColor colour) {
        const QSize size = view->pictureSize();
        int freeX = 1, freeY = 1;
        while (g.columns.count(freeX))
            ++freeX;
        while (g.rows.count(freeY))
            ++freeY;
        for (int y = 0; y < size.height(); ++y)
            ASSERT_EQ(pixel(freeX, y), g.rows.count(y) ? colour : kFrame) << "y=" << y;
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(pixel(x, freeY), g.columns.count(x) ? colour : kFrame) << "x=" << x;
    }
};

TEST_P(GridTest, LinesLieWhereTheStepsPutThem) {
    const GridCase& g = GetParam();
    open(g.screen);
    expectGrid(g, kFrame); // no grid yet: the clean frame
    key(Qt::Key_G);
    EXPECT_TRUE(view->gridShown());
    expectGrid(g, clBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GridTest,
    ::testing::Values(
        GridCase{{1024, 768}, {153, 306, 459, 612, 765}, {878, 732, 586, 440, 294, 148, 2}},
        GridCase{{1920, 1080}, {216, 432, 648, 864}, {1235, 1030, 825, 620, 415, 210, 5}},
        GridCase{{1280, 1024}, {204, 408, 612, 816, 1020}, {1170, 975, 780, 585, 390, 195, 0}}));

TEST_F(ViewTest, CCyclesTheFiveColoursOnlyWhileTheGridIsShown) {
    open();
    const QImage clean = view->resultBitmap()->Image().copy();
    key(Qt::Key_C); // grid hidden: nothing happens
    EXPECT_EQ(view->gridColor(), 1);
    EXPECT_FALSE(view->gridShown());
    EXPECT_EQ(view->resultBitmap()->Image(), clean);

    key(Qt::Key_G);
    const TColor cycle[] = {clWhite, clRed, clYellow, clBlue, clBlack, clWhite};
    for (TColor expected : cycle) {
        key(Qt::Key_C);
        EXPECT_TRUE(view->gridShown());
        EXPECT_EQ(pixel(10, 153), expected);
        EXPECT_EQ(pixel(878, 10), expected);
        EXPECT_EQ(pixel(10, 10), kFrame);
    }
    EXPECT_EQ(view->gridColor(), 2);
}

// G twice rebuilds the clean frame: labels, marks and lines go, but for the last
// completed measurement's line and marks, which are drawn again.
TEST_F(ViewTest, GTwiceGivesTheCleanFrameWithOnlyTheCompletedMeasurement) {
    open();
    const QImage clean = view->resultBitmap()->Image().copy();
    view->jr50->setChecked(true);
    view->ApplyLens();
    key(Qt::Key_M);
    click(QPoint(200, 200));
    key(Qt::Key_G);
    key(Qt::Key_G);
    EXPECT_EQ(view->resultBitmap()->Image(), clean); // an unfinished one goes
    click(QPoint(300, 200));
    const QImage measured = view->resultBitmap()->Image().copy();
    view->BurnInLabels();
    EXPECT_NE(view->resultBitmap()->Image(), measured);
    key(Qt::Key_G);
    EXPECT_TRUE(view->gridShown());
    key(Qt::Key_G);
    EXPECT_FALSE(view->gridShown());
    EXPECT_EQ(pixel(250, 200), clRed);
    for (int y = 0; y < 768; y += 7) {
        if (std::abs(y - 200) <= 6)
            continue;
        for (int x = 0; x < 1024; x += 7)
            ASSERT_EQ(view->resultBitmap()->Image().pixel(x, y), clean.pixel(x, y))
                << x << "," << y;
    }
}

TEST_F(ViewTest, SShowsAndHidesTheLensPanelKeepingTheChoice) {
    open();
    view->jr650->setChecked(true);
    key(Qt::Key_S);
    EXPECT_TRUE(view->JvPanel1->isVisible());
    // Shown over the picture, not under it.
    EXPECT_TRUE(view->JvPanel1->isAncestorOf(view->childAt(view->JvPanel1->geometry().center())) ||
                view->childAt(view->JvPanel1->geometry().center()) == view->JvPanel1);
    key(Qt::Key_S);
    EXPECT_FALSE(view->JvPanel1->isVisible());
    EXPECT_TRUE(view->jr650->isChecked());
}

// With Shift held, the Shift key's own press comes first, then the letter's.
TEST_F(ViewTest, ShiftMakesNoDifference) {
    open();
    key(Qt::Key_G, Qt::ShiftModifier);
    EXPECT_TRUE(view->gridShown());
    key(Qt::Key_S, Qt::ShiftModifier);
    EXPECT_TRUE(view->JvPanel1->isVisible());
}

TEST_F(ViewTest, OtherKeysChangeNothing) {
    open();
    const QImage clean = view->resultBitmap()->Image().copy();
    for (Qt::Key k : {Qt::Key_Escape, Qt::Key_X, Qt::Key_Space, Qt::Key_F1, Qt::Key_CapsLock})
        key(k);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->gridShown());
    EXPECT_FALSE(view->JvPanel1->isVisible());
    EXPECT_FALSE(view->measuring());
    EXPECT_EQ(view->resultBitmap()->Image(), clean);
}

} // namespace
