// Per-lens calibration from set.ini: which texts count as a scale (and which are
// named on the log), the built-in scale kept to the last bit without one, and a
// calibrated lens scaling the view's lengths while the others stay as they were.
#include "view_fixture.h"

#include "measure/LensCalibration.h"
#include "measure/Lenses.h"
#include "tests/support/journal_reader.h"

#include <QLabel>
#include <QRadioButton>

#include <cmath>

namespace {

using journaltest::WarningLog;
using viewtest::ViewTest;

// Checks the path from set.ini text to a length on the picture. The first tests feed texts and key
// names to the two parsers and count the warnings they log; the next compares lensScale with and
// without a calibration. The CalibratedView tests then install a calibration provider, open a view
// and measure the same two points with each lens. In a TLensCalibration, a MmPerDivision entry of
// 0 means that lens keeps its built-in scale, and lens indices 0, 1 and 2 stand for jr50, jr250
// and jr650.
struct ParseCase {
    const char* text;
    double value; // 0: the built-in scale
    bool named;   // a warning names it
};

TEST(LensCalibration, OnlyPositiveFiniteDecimalNumbersCount) {
    // An empty text counts as no setting and passes silently, while a single space is a faulty
    // setting and is named. The last two rows show that both ends of the range are accepted.
    const ParseCase cases[] = {
        {"", 0, false},
        {"0.6", 0.6, false},
        {" 0.25 ", 0.25, false},
        {"1e-1", 0.1, false},
        {"2", 2.0, false},
        {"0,6", 0, true},
        {"0.6mm", 0, true},
        {"-0.3", 0, true},
        {"0", 0, true},
        {"inf", 0, true},
        {"nan", 0, true},
        {"1e999", 0, true},
        {"abc", 0, true},
        {" ", 0, true},
        {"0x1p-2", 0, true},
        // Outside the sane range of 0.001 to 100 mm per division.
        {"1e-300", 0, true},
        {"0.0009", 0, true},
        {"100.5", 0, true},
        {"0.001", 0.001, false},
        {"100", 100, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text is tried in each lens position with the other two left empty, so a value
        // stored under the wrong index shows up as a calibrated neighbour.
        for (int lens = 0; lens < 3; ++lens) {
            QString texts[3];
            texts[lens] = QString::fromLatin1(c.text);
            WarningLog log("capture.measure");
            const TLensCalibration calibration = parseLensCalibration(texts);
            EXPECT_DOUBLE_EQ(calibration.MmPerDivision[lens], c.value);
            EXPECT_EQ(calibration.fromSetIni(lens), c.value > 0);
            for (int other = 0; other < 3; ++other) {
                if (other != lens) {
                    EXPECT_FALSE(calibration.fromSetIni(other));
                }
            }
            // Stops here on a wrong count, because the next check indexes the first line.
            ASSERT_EQ(log.lines.size(), c.named ? 1 : 0);
            if (c.named) {
                EXPECT_TRUE(log.lines[0].contains(LensCalibrationKeys[lens]))
                    << log.lines[0].toStdString();
            }
        }
    }
}

// set.ini names a lens by its caption or by its burned-in text; the caption wins,
// and a key that names no lens is logged once.
TEST(LensCalibration, BurnedInNamesAreAcceptedAndUnknownKeysLoggedOnce) {
    // Warnings are counted per distinct unknown key: scale100 twice and Scale300 once give 2, and
    // h50 adds none. In the second row both keys name lens 1, and 0.5 from the caption key
    // scale250 beats 0.6 from scale110.
    struct Case {
        QStringList lines;
        double mm[3];
        int warnings;
    } cases[] = {
        {{"scale110=0.6", "SCALE200=0.2"}, {0, 0.6, 0.2}, 0},
        {{"scale250=0.5", "scale110=0.6"}, {0, 0.5, 0}, 0},
        {{"scale100=0.5", "scale100=0.7", "Scale300=1", "h50=x"}, {0, 0, 0}, 2},
        {{"scale50=2"}, {2, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(' ').toStdString());
        QStringList names;
        for (const QString& l : c.lines)
            names << l.section('=', 0, 0);
        // Stands in for the settings lookup: it ignores case and returns the first match, so a
        // repeated key yields its first value, and a key that is absent yields an empty text.
        auto value = [&](const QString& key) {
            for (const QString& l : c.lines)
                if (l.section('=', 0, 0).compare(key, Qt::CaseInsensitive) == 0)
                    return l.section('=', 1);
            return QString();
        };
        WarningLog log("capture.measure");
        const TLensCalibration calibration = lensCalibrationFromSetIni(names, value);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(calibration.MmPerDivision[i], c.mm[i]) << i;
        EXPECT_EQ(log.lines.size(), c.warnings) << log.lines.join('\n').toStdString();
    }
}

TEST(LensCalibration, WithoutAValueTheBuiltInScaleIsKeptToTheLastBit) {
    TLensCalibration onlySecond;
    onlySecond.MmPerDivision[1] = 0.6;
    // The comparisons in this loop are exact on purpose: a calibration that leaves a lens at 0
    // must not send its scale through different arithmetic, where even a rounding difference would
    // change lengths.
    for (int height : {480, 768, 800, 1024, 1080, 1200, 2160})
        for (int lens = 0; lens < 3; ++lens) {
            const double builtIn = lensScale(lens, height);
            EXPECT_EQ(lensScale(lens, height, TLensCalibration{}), builtIn);
            if (lens != 1) {
                EXPECT_EQ(lensScale(lens, height, onlySecond), builtIn);
            }
        }
    // A division is a fifth of the picture height, so 768 rows give 153.6 pixels, and 0.6 mm over
    // them is 0.00390625 mm per pixel.
    EXPECT_DOUBLE_EQ(lensScale(1, 768, onlySecond), 0.6 / 153.6);
}

class CalibratedView : public ViewTest {
protected:
    // The provider outlives the fixture, so it is cleared here; otherwise the next test's view
    // would open with this calibration.
    void TearDown() override {
        setLensCalibrationProvider({});
        ViewTest::TearDown();
    }
    // The length and source of a 100-pixel measurement with each lens.
    struct Reading {
        double length;
        QString source;
    };
    // Measures with the three lenses in one view, in index order, so the result can be indexed by
    // lens. The length comes from LineLength on fixed points, not from the label, which is rounded
    // to four decimals.
    std::vector<Reading> read() {
        std::vector<Reading> r;
        for (auto lens :
             {&TFm_showStretch::jr50, &TFm_showStretch::jr250, &TFm_showStretch::jr650}) {
            (view.get()->*lens)->setChecked(true);
            // setChecked does not emit the clicked signal, so the new choice has to be applied by
            // hand.
            view->ApplyLens();
            key(Qt::Key_M);
            click(QPoint(100, 200));
            click(QPoint(200, 200));
            r.push_back(
                {view->LineLength(Point(100, 200), Point(200, 200)), view->calibrationSource()});
        }
        return r;
    }
};

TEST_F(CalibratedView, ACalibratedLensScalesItsLengthsAndTheOthersStay) {
    open();
    const std::vector<Reading> builtIn = read();
    // The label still shows the last lens measured, jr650: 100 * 0.13 / 153.6 = 0.0846.
    EXPECT_EQ(view->JvLabel8->text(), "(  0.0846     mm)"); // as without set.ini keys
    for (const Reading& r : builtIn)
        EXPECT_EQ(r.source, "built-in");

    setLensCalibrationProvider([] {
        TLensCalibration c;
        c.MmPerDivision[1] = 0.6;
        return c;
    });
    // The calibrated readings come from a new view, opened once the provider is in place.
    open();
    const std::vector<Reading> calibrated = read();
    EXPECT_EQ(calibrated[0].length, builtIn[0].length);
    EXPECT_EQ(calibrated[2].length, builtIn[2].length);
    // The built-in value for this lens is 0.3 mm per division, so 0.6 doubles the length from
    // 0.1953125 to 0.390625 mm.
    EXPECT_DOUBLE_EQ(calibrated[1].length, builtIn[1].length * 0.6 / 0.3);
    EXPECT_DOUBLE_EQ(calibrated[1].length, 100 * 0.6 / 153.6);
    EXPECT_EQ(calibrated[0].source, "built-in");
    EXPECT_EQ(calibrated[1].source, "set.ini");
    EXPECT_EQ(calibrated[2].source, "built-in");
}

} // namespace
