// Several measurements on one picture: every red line on the result has its length
// and every length its line, Backspace and Escape give back the picture exactly,
// the lengths are burned in by number, and the list and journal hold them all.
#include "view_fixture.h"

#include "measure/Lenses.h"
#include "measure/LocaleFormat.h"
#include "measure/MeasureJournal.h"
#include "tests/support/journal_reader.h"

#include <QFile>
#include <QLabel>
#include <QRadioButton>

#include <functional>

namespace {

using viewtest::ViewTest;

// Horizontal lines at these rows, 300 px apart in x; each is its own measurement.
struct Line {
    // Point a must be the left end. lineDrawn and anyRed walk x from a to b on a's row, so a
    // reversed line would give an empty loop: drawn according to the one, not red according to the
    // other.
    QPoint a, b;
};
// Lengths are 300, 200, 150 and 400 px. The tests pick lines by index, and all rows lie below 120,
// where the comparison with the clean picture starts.
const Line kLines[] = {{{100, 200}, {400, 200}},
                       {{100, 350}, {300, 350}},
                       {{500, 500}, {650, 500}},
                       {{120, 620}, {520, 620}}};

// The state table's lambdas reach the fixture through a SeveralTest reference, so the helpers and
// the inherited input functions they call are made public here.
class SeveralTest : public ViewTest {
public:
    using ViewTest::click;
    using ViewTest::key;
    using ViewTest::move;
    // lengthOf reckons with lens index 1 at 768 lines, so its lengths hold only while the lens
    // chosen here stays in use.
    void openWith250() {
        open();
        view->jr250->setChecked(true);
        view->ApplyLens();
    }
    void measure(const Line& l) {
        key(Qt::Key_M);
        click(l.a);
        click(l.b);
    }
    // Lines 1 and 2 started, drawn to their ends and taken back with Escape, in turn:
    // each puts back the picture the one before it left.
    void abandonHalfLines() {
        for (int i : {1, 2}) {
            key(Qt::Key_M);
            click(kLines[i].a);
            move(kLines[i].b);
            testsupport::waitUntil([&] { return lineDrawn(kLines[i]); });
            key(Qt::Key_Escape);
        }
    }
    // Red along the inside of the line, between its marks.
    bool lineDrawn(const Line& l) {
        for (int x = l.a.x() + 8; x < l.b.x() - 7; ++x)
            if (pixel(x, l.a.y()) != clRed)
                return false;
        return true;
    }
    // Not the opposite of lineDrawn: a half-erased line fails both questions' ideal, so absent
    // lines are checked with this one, where one leftover red pixel is enough.
    bool anyRed(const Line& l) {
        for (int x = l.a.x() + 8; x < l.b.x() - 7; ++x)
            if (pixel(x, l.a.y()) == clRed)
                return true;
        return false;
    }
    QString lengthOf(const Line& l) {
        // Unpadded, four decimals, so the text can be searched for inside comments, the list and
        // the burned-in line.
        return formatFixed((l.b.x() - l.a.x()) * lensScale(1, 768), 0, 4);
    }
};

struct StateCase {
    const char* name;
    // Runs on a freshly opened 250X view; the test's loop presses Enter afterwards, so an action
    // stops just before that.
    std::function<void(SeveralTest&)> act;
    // Indices into kLines in the order of measuring, because entry n is compared with measurement
    // n.
    std::vector<int> kept;   // lines that must be on the result, with their lengths
    std::vector<int> absent; // lines that must be gone
};

TEST_F(SeveralTest, EveryBurnedInLineHasItsLengthAndNoLengthLacksItsLine) {
    const StateCase cases[] = {
        {"one complete", [](SeveralTest& t) { t.measure(kLines[0]); }, {0}, {}},
        {"M after a completed one, then Enter",
         [](SeveralTest& t) {
             t.measure(kLines[0]);
             // Leaves a second measurement begun with no point set; Enter must add neither a line
             // nor a length for it.
             t.key(Qt::Key_M);
         },
         {0},
         {}},
        {"a half line, then Enter",
         [](SeveralTest& t) {
             t.measure(kLines[0]);
             t.key(Qt::Key_M);
             t.click(kLines[1].a);
             t.move(kLines[1].b);
             // Makes sure the unfinished red line really is on the picture when Enter comes, so
             // its absence from the result means it was removed.
             testsupport::waitUntil([&] { return t.lineDrawn(kLines[1]); });
         },
         {0},
         {1}},
        {"a half line taken back with Escape",
         [](SeveralTest& t) {
             t.key(Qt::Key_M);
             t.click(kLines[1].a);
             t.move(kLines[1].b);
             testsupport::waitUntil([&] { return t.lineDrawn(kLines[1]); });
             t.key(Qt::Key_Escape);
         },
         {},
         {1}},
        {"two half lines taken back with Escape",
         [](SeveralTest& t) { t.abandonHalfLines(); },
         {},
         {1, 2}},
        {"two half lines taken back, then one measured",
         [](SeveralTest& t) {
             t.abandonHalfLines();
             t.measure(kLines[3]);
         },
         {3},
         {1, 2}},
        {"three, one undone, a fourth",
         [](SeveralTest& t) {
             t.measure(kLines[0]);
             t.measure(kLines[1]);
             t.measure(kLines[2]);
             t.key(Qt::Key_Backspace);
             t.measure(kLines[3]);
         },
         {0, 1, 3},
         {2}},
        {"all undone",
         [](SeveralTest& t) {
             t.measure(kLines[0]);
             t.measure(kLines[1]);
             t.key(Qt::Key_Backspace);
             t.key(Qt::Key_Backspace);
             t.key(Qt::Key_Backspace); // one more than there are changes nothing
         },
         {},
         {0, 1}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        openWith250();
        // A deep copy, so later drawing on the view's bitmap cannot change the reference picture.
        const QImage clean = view->resultBitmap()->Image().copy();
        c.act(*this);
        key(Qt::Key_Return);
        ASSERT_EQ(view->result(), mrOk);
        for (int i : c.kept)
            EXPECT_TRUE(lineDrawn(kLines[i])) << "line " << i;
        for (int i : c.absent)
            EXPECT_FALSE(anyRed(kLines[i])) << "line " << i;
        // Stops here on a wrong count, since the loop below reads measurements by kept's indices
        // and could otherwise go past the end.
        ASSERT_EQ(view->measurements().count(), static_cast<int>(c.kept.size()));
        const QString comment = view->resultComment();
        for (std::size_t n = 0; n < c.kept.size(); ++n) {
            const TJournalMeasurement& m = view->measurements().at(static_cast<int>(n));
            EXPECT_EQ(m.First, Point(kLines[c.kept[n]].a.x(), kLines[c.kept[n]].a.y()));
            EXPECT_TRUE(comment.contains(lengthOf(kLines[c.kept[n]]) + " mm"))
                << comment.toStdString();
        }
        if (c.kept.empty()) {
            EXPECT_TRUE(comment.contains("no length measured"));
            // Nothing but the labels in the top left corner.
            const QImage now = view->resultBitmap()->Image();
            // Starts at row 120 to stay clear of the burned-in labels and samples every third
            // pixel; the absent lines' own rows were read pixel by pixel above.
            for (int y = 120; y < 768; y += 3)
                for (int x = 0; x < 1024; x += 3)
                    ASSERT_EQ(now.pixel(x, y), clean.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST_F(SeveralTest, BackspaceGivesBackEachPictureExactlyAlsoAfterTheGridChanged) {
    openWith250();
    // pictures[i] is the picture with i measurements on it, the clean one being index 0.
    std::vector<QImage> pictures{view->resultBitmap()->Image().copy()};
    for (int i = 0; i < 3; ++i) {
        measure(kLines[i]);
        pictures.push_back(view->resultBitmap()->Image().copy());
    }
    // Numbers from the second measurement on, black on white beside each start.
    EXPECT_EQ(view->measurements().count(), 3);
    // With i = 3 the first Backspace must give pictures[2] and leave two measurements, and so on
    // down to the clean picture.
    for (int i = 3; i > 0; --i) {
        key(Qt::Key_Backspace);
        ASSERT_EQ(view->resultBitmap()->Image(), pictures[i - 1]) << "after undoing " << i;
        EXPECT_EQ(view->measurements().count(), i - 1);
    }
    EXPECT_EQ(view->JvLabel8->text(), "");

    // Drawn again on a rebuilt picture, the measurements still come off exactly.
    for (int i = 0; i < 3; ++i)
        measure(kLines[i]);
    // The grid changes the picture beneath three existing measurements, so undoing them must lead
    // to the grid without lines and not to a picture saved before the grid.
    key(Qt::Key_G);
    const QImage lined = view->resultBitmap()->Image().copy();
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    // Copied before the grid is toggled off and on again, which replaces the picture it is
    // compared with.
    const QImage undone = view->resultBitmap()->Image().copy();
    view->ToggleGrid();
    view->ToggleGrid(); // the grid alone, drawn afresh
    EXPECT_EQ(undone, view->resultBitmap()->Image());
    // Guards the comparison above: it would also pass if the lines had never been drawn.
    EXPECT_NE(lined, undone);
    EXPECT_FALSE(anyRed(kLines[0]));
}

TEST_F(SeveralTest, NumbersAppearFromTheSecondLineAndReadOnLightAndDark) {
    // Near black and near white, but neither pure, so the exact black and white pixels counted
    // below cannot come from the background.
    for (const QColor background : {QColor(20, 20, 20), QColor(235, 235, 235)}) {
        SCOPED_TRACE(background.name().toStdString());
        setScreenSizeOverride(QSize(1024, 768));
        // The old view goes before its frame is replaced, so no view outlives the frame it was
        // prepared from.
        view.reset();
        view = std::make_unique<TFm_showStretch>();
        frame = viewtest::frame(background);
        view->PrepareView(frame.get());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->jr250->setChecked(true);
        view->ApplyLens();
        measure(kLines[0]);
        const QImage one = view->resultBitmap()->Image().copy();
        measure(kLines[1]);
        const QImage two = view->resultBitmap()->Image();
        // Left of each line's start: a white box with black in it, where there was none.
        for (const Line& l : {kLines[0], kLines[1]}) {
            int white = 0, black = 0;
            for (int y = l.a.y() - 10; y <= l.a.y() + 10; ++y)
                for (int x = l.a.x() - 30; x < l.a.x() - 7; ++x) {
                    // Drops the alpha byte, leaving only the colour to compare.
                    const QRgb p = two.pixel(x, y) & 0xffffff;
                    white += p == 0xffffff;
                    black += p == 0;
                }
            EXPECT_GT(white, 40);
            EXPECT_GT(black, 5);
        }
        // With one measurement there is no number yet: the pixel at (82, 200), inside the box
        // counted above, still shows the plain stretched frame.
        EXPECT_EQ(
            one.pixel(kLines[0].a.x() - 18, kLines[0].a.y()),
            QImage(view->stretchedFrame()->Image()).pixel(kLines[0].a.x() - 18, kLines[0].a.y()));
    }
}

// What Enter draws in place of the single length: the lengths by number, wrapped.
QImage burnedIn(const QImage& base, const QStringList& lines) {
    // Font, colour and the 30 px line step must match what Enter uses, because the two images are
    // compared pixel by pixel. Three lines start at y = 10, 40 and 70.
    TBitmap b;
    b.setImage(base, pf32bit);
    b.Canvas()->Font.Color = clBlue;
    b.Canvas()->Font.SetSize(14);
    for (int i = 0; i < lines.size(); ++i)
        b.Canvas()->TextOut(10, 10 + 30 * i, lines[i]);
    return b.Image().copy();
}

TEST_F(SeveralTest, EnterBurnsInEveryLengthByNumberAndTheJournalKeepsThem) {
    const QString data = testsupport::freshTempDir("several-journal");
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // Set before the view opens, so the journal is written to an empty directory and the four rows
    // expected below are this test's alone.
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    openWith250();
    for (const Line& l : kLines)
        measure(l);
    EXPECT_EQ(view->JvLabel8->text(),
              "(" + formatFixed(400 * lensScale(1, 768), 8, 4) + "     mm)");
    key(Qt::Key_L);
    ASSERT_TRUE(view->lengthListShown());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(view->findChild<QLabel*>("LengthList")
                        ->text()
                        .contains(QString("%1: %2 mm").arg(i + 1).arg(lengthOf(kLines[i]))));
    // Already holds the red lines and their numbers, so the comparison after Enter is about the
    // added text alone.
    const QImage before = view->resultBitmap()->Image().copy();
    key(Qt::Key_Return);
    // The four-argument arg replaces all places in one pass. Four lengths fit on one line, so the
    // expected text has three lines in all.
    const QString lengths = QString("1: %1 mm  2: %2 mm  3: %3 mm  4: %4 mm")
                                .arg(lengthOf(kLines[0]), lengthOf(kLines[1]), lengthOf(kLines[2]),
                                     lengthOf(kLines[3]));
    EXPECT_EQ(view->resultBitmap()->Image(),
              burnedIn(before, {view->JvLabel1->text(), "110X", lengths}));

    const journaltest::Journal j = journaltest::readJournal(data + "/capture/measurements.csv");
    qputenv("XDG_DATA_HOME", previous);
    ASSERT_TRUE(j.wellFormed) << j.problem.toStdString();
    ASSERT_EQ(j.rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(j.rows[i][0], "measurement");
        EXPECT_EQ(j.rows[i][5], QString::number(kLines[i].a.x()));
        EXPECT_EQ(j.rows[i][9], QString::number(kLines[i].b.x() - kLines[i].a.x()));
        EXPECT_EQ(j.rows[i][14], QString::number(i + 1));
    }
}

TEST_F(SeveralTest, ManyLengthsWrapAndStayInsideThePicture) {
    openWith250();
    for (int i = 0; i < 50; ++i) {
        // Two columns of 25 rows, 24 px apart from y = 130 to 706. Lengths run from 100 to 149 px,
        // so the furthest end is x = 709, inside the picture.
        const int y = 130 + (i % 25) * 24, x = i < 25 ? 60 : 560;
        measure({{x, y}, {x + 100 + i, y}});
    }
    ASSERT_EQ(view->measurements().count(), 50);
    // Serves only to measure text, so its size does not matter, but its font size must be the
    // burned-in one or the wrapping would differ.
    TBitmap probe;
    probe.SetSize(10, 10);
    probe.Canvas()->Font.SetSize(14);
    // 1004 px leaves a margin of 10 on both sides of the text, which starts at x = 10.
    const QStringList lines = view->measurements().lengthLines(probe.Canvas(), 1024 - 20);
    ASSERT_GT(lines.size(), 3);
    int n = 0;
    for (const QString& line : lines) {
        EXPECT_LE(probe.Canvas()->TextWidth(line), 1004) << line.toStdString();
        // Each length brings one " mm", so a total of 50 shows that wrapping neither dropped nor
        // repeated one.
        n += line.count(" mm");
    }
    EXPECT_EQ(n, 50);
    EXPECT_TRUE(lines.back().contains("50: "));
    for (int i = 0; i < 50; ++i)
        key(Qt::Key_Backspace);
    EXPECT_FALSE(view->hasMeasurement());
}

TEST_F(SeveralTest, ALensChosenAfterwardsAppliesToEveryMeasurement) {
    openWith250();
    measure(kLines[0]);
    measure(kLines[1]);
    view->jr50->setChecked(true);
    view->ApplyLens();
    // Compared exactly, as pixels times the new scale; a value converted from the old millimetres
    // could differ in its last digits.
    EXPECT_EQ(view->measurements().at(0).Millimetres, 300 * lensScale(0, 768));
    EXPECT_EQ(view->measurements().at(1).Millimetres, 200 * lensScale(0, 768));
    EXPECT_EQ(view->measurements().at(0).Lens, "50X");
}

} // namespace
