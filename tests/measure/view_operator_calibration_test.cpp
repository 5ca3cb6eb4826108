// The operator's calibration (K) and check: a typed length calibrates the lens in
// force for this and later views, before set.ini's value; Shift+K and the dialog's
// Default return to it; refused lines and values leave everything as it was.
#include "view_fixture.h"

#include "measure/CalibrateDialog.h"
#include "measure/Lenses.h"
#include "measure/OperatorNotice.h"
#include "measure/UserCalibration.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using viewtest::ViewTest;

enum class Answer { Ok, Cancel, Default };

// The fixture answers the calibration dialog through a host callback, so no test waits for a
// person. A test sets the input through calibrate() and afterwards reads the texts the callback
// copied out.
class OperatorCalibration : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The order matters: the check text is read after the length is typed, since it judges
        // that length, and before the dialog is ended. The returned code is the dialog's own
        // result, not the answer asked for.
        setCalibrateDialogHost([this](TCalibrateDialog& d) {
            ++dialogs;
            prompt = d.PromptLabel->text();
            measured = d.MeasuredLabel->text();
            d.LengthEdit->setText(typed);
            check = d.CheckLabel->text();
            if (answer == Answer::Ok)
                d.accept();
            else if (answer == Answer::Default)
                d.done(TCalibrateDialog::DefaultChosen);
            else
                d.reject();
            return d.result();
        });
    }
    // The host captures this fixture and the provider is set globally, so both are emptied here to
    // keep them from reaching the next test.
    void TearDown() override {
        setCalibrateDialogHost({});
        setLensCalibrationProvider({});
        ViewTest::TearDown();
    }
    // Checking the button in code emits no clicked signal, so the lens is put in force by an
    // explicit call.
    void openWith250() {
        open();
        view->jr250->setChecked(true);
        view->ApplyLens();
    }
    void measure(QPoint a, QPoint b) {
        key(Qt::Key_M);
        click(a);
        click(b);
    }
    // The text and the answer must be in place before the key is sent, because the host reads them
    // when the dialog opens.
    void calibrate(const QString& text, Answer a = Answer::Ok) {
        typed = text;
        answer = a;
        key(Qt::Key_K);
    }
    QString today() const { return "calibrated " + QDate::currentDate().toString(Qt::ISODate); }

    QString typed;
    Answer answer = Answer::Ok;
    // Counts the host's calls, so 0 shows that no dialog was opened.
    int dialogs = 0;
    // Texts of the latest dialog only; each new one overwrites them.
    QString prompt, measured, check;
};

TEST_F(OperatorCalibration, ATypedLengthCalibratesTheLensForThisAndLaterViews) {
    openWith250();
    measure(QPoint(100, 300), QPoint(356, 300)); // 256 px: 0.5000 mm built in
    ASSERT_EQ(view->JvLabel8->text(), "(  0.5000     mm)");
    calibrate("0.55");
    EXPECT_EQ(prompt, "Calibrate 250X: this line is");
    EXPECT_TRUE(measured.contains("256 px")) << measured.toStdString();
    EXPECT_EQ(view->JvLabel8->text(), "(  0.5500     mm)");
    EXPECT_EQ(view->calibrationSource(), today());
    EXPECT_EQ(view->CalibrationLabel->text(), "250X: " + today());
    EXPECT_EQ(view->measurement().Calibration, today());
    // 0.55 mm over 256 px, at 153.6 px to a division, is stored as 0.33 mm per division. Index 1
    // is the 250X lens, and index 0 must stay without a value.
    EXPECT_DOUBLE_EQ(readUserCalibration(1).MmPerDivision, 0.55 * 153.6 / 256);
    EXPECT_FALSE(readUserCalibration(0).valid());

    openWith250(); // a new view: the same lens keeps the operator's calibration
    // Twice the first line: 512 px * 0.33 / 153.6 = 1.1 mm, so the new view must have read the
    // stored value.
    measure(QPoint(100, 300), QPoint(612, 300));
    EXPECT_EQ(view->JvLabel8->text(), "(  1.1000     mm)");
    view->jr50->setChecked(true); // the other lenses keep theirs
    view->ApplyLens();
    EXPECT_EQ(view->calibrationSource(), "built-in");

    openWith250();
    boxes.answer = IDYES;              // Shift+K asks first
    key(Qt::Key_K, Qt::ShiftModifier); // back to the default
    EXPECT_EQ(view->calibrationSource(), "built-in");
    EXPECT_EQ(view->CalibrationLabel->text(), "250X: built-in");
    measure(QPoint(100, 300), QPoint(356, 300));
    EXPECT_EQ(view->JvLabel8->text(), "(  0.5000     mm)");
    EXPECT_FALSE(readUserCalibration(1).valid());
}

TEST_F(OperatorCalibration, TheOperatorsCalibrationGoesBeforeSetIniAndDefaultReturnsToIt) {
    // Only the 250X entry is filled. At 0.6 mm per division, 256 px measure 256 * 0.6 / 153.6 =
    // 1.0 mm, which differs from the built-in 0.5 mm.
    setLensCalibrationProvider([] {
        TLensCalibration c;
        c.MmPerDivision[1] = 0.6;
        return c;
    });
    openWith250();
    EXPECT_EQ(view->CalibrationLabel->text(), "250X: set.ini");
    measure(QPoint(100, 300), QPoint(356, 300)); // 1.0000 mm by set.ini
    // 0.5 mm over 256 px comes to 0.3 mm per division, the same as the built-in value. The length
    // alone could not tell the two apart, so the source text is checked as well.
    calibrate("0.5");
    EXPECT_EQ(view->calibrationSource(), today());
    EXPECT_EQ(view->JvLabel8->text(), "(  0.5000     mm)");
    // Nothing is measured again: the finished 256 px line has to be relabelled with the scale that
    // is back in force.
    calibrate("", Answer::Default);
    EXPECT_EQ(view->calibrationSource(), "set.ini");
    EXPECT_EQ(view->JvLabel8->text(), "(  1.0000     mm)");
}

TEST_F(OperatorCalibration, TheDialogLeftWithoutOkChecksTheLensInPercent) {
    openWith250();
    measure(QPoint(100, 300), QPoint(356, 300)); // 0.5000 mm
    calibrate("0.55", Answer::Cancel);
    EXPECT_EQ(dialogs, 1);
    // The error is taken relative to the typed length: (0.50 - 0.55) / 0.55 = -9.09 %. A negative
    // sign means the lens reads short.
    EXPECT_EQ(check, "Error of the lens now: -9.09 % against 0.5500 mm");
    calibrate("0.5", Answer::Cancel);
    EXPECT_EQ(check, "Error of the lens now: 0.00 % against 0.5000 mm");
    EXPECT_EQ(view->calibrationSource(), "built-in");
    EXPECT_FALSE(readUserCalibration(1).valid());
}

struct RefusedCase {
    const char* name;
    QPoint a, b;
    const char* typed;
    const char* message; // part of the dialog's message
};

TEST_F(OperatorCalibration, RefusedLinesAndValuesChangeNothing) {
    // The first two cases type a plausible length, so the line itself is the cause of refusal. The
    // next two use a good 256 px line but give 500 * 0.6 = 300 and 0.000001 * 0.6 = 0.0000006 mm
    // per division, beyond either end of the range.
    const RefusedCase cases[] = {
        {"zero-length line", {300, 300}, {300, 300}, "0.5", "no length"},
        {"line of 19 px", {300, 300}, {319, 300}, "0.5", "too short"},
        {"far too long for the line", {100, 300}, {356, 300}, "500", "outside 0.001 to 100"},
        {"far too short for the line", {100, 300}, {356, 300}, "0.000001", "outside 0.001 to 100"},
        {"not a number", {100, 300}, {356, 300}, "half", "millimetres"},
        {"zero", {100, 300}, {356, 300}, "0", "millimetres"},
        {"negative", {100, 300}, {356, 300}, "-0.5", "millimetres"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        openWith250();
        measure(c.a, c.b);
        const QString before = view->JvLabel8->text();
        // OK is the default answer here, so the value must be refused even though the user
        // confirms it.
        calibrate(c.typed);
        EXPECT_TRUE(check.contains(c.message)) << check.toStdString();
        EXPECT_EQ(view->calibrationSource(), "built-in");
        EXPECT_EQ(view->JvLabel8->text(), before);
        EXPECT_FALSE(readUserCalibration(1).valid());
    }
}

TEST_F(OperatorCalibration, KWithoutACompletedMeasurementOpensNothing) {
    openWith250();
    // K is tried in both incomplete states: before any measurement, and below with only the first
    // point placed.
    calibrate("0.5");
    key(Qt::Key_M);
    click(QPoint(100, 300));
    calibrate("0.5");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(view->calibrationSource(), "built-in");
}

TEST_F(OperatorCalibration, AnUnusableStoredValueIsLeftUnused) {
    for (const char* stored : {"0", "1e-300", "1000", "abc", "0,3"}) {
        SCOPED_TRACE(stored);
        // Stored before the view opens, bypassing the dialog's checks. The view then has to fall
        // back to the built-in 0.3 mm per division.
        ASSERT_TRUE(registry::writeString(UserCalibrationKey, "scale250", stored));
        openWith250();
        EXPECT_EQ(view->calibrationSource(), "built-in");
        EXPECT_DOUBLE_EQ(view->scale(), 0.3 / 153.6);
    }
}

} // namespace

// A hand-edited calibration the program will not use is named in the status bar
// (once per lens) with the lens and the reason: the lens silently measured with
// another scale.
TEST(RefusedUserCalibration, IsNamedWithItsLensAndReason) {
    // "nan" and "1e308" count as numbers and fail on the range, while a decimal comma, quoted or
    // bare, fails as text.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"nan", "outside 0.001 to 100 mm per division"},
        {"-0.5", "outside 0.001 to 100 mm per division"},
        {"1e308", "outside 0.001 to 100 mm per division"},
        {"\"0,25\"", "not a number of millimetres with a '.'"},
        {"0,25", "not a number of millimetres with a '.'"},
        {"text", "not a number of millimetres with a '.'"},
    };
    const QString dir = testsupport::freshTempDir("user-cal-refused");
    QStringList shown;
    setOperatorNoticeSink([&](const QString& text) { shown << text; });
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // All cases concern the same lens, so without this the once-per-lens rule would silence
        // every case after the first.
        forgetOperatorNotices();
        shown.clear();
        const QString file = dir + QStringLiteral("/%1.ini").arg(++n);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The line is written raw, as a hand edit would leave it, so the quotes and commas reach
        // the reader unchanged.
        f.write(QByteArray("[software]\n[software/vorn/capture/calibration]\nscale250=") + c.text +
                "\n");
        // Closing flushes the buffered text to disk before the registry is pointed at the file.
        f.close();
        registry::setFilePath(file);
        EXPECT_EQ(readUserCalibration(1).MmPerDivision, 0.0);
        // The second read must again give 0 but add no second notice; the count below depends on
        // it.
        EXPECT_EQ(readUserCalibration(1).MmPerDivision, 0.0);
        ASSERT_EQ(shown.size(), 1) << "once per lens";
        EXPECT_TRUE(shown.first().startsWith("Your calibration of 250X (scale250="))
            << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(c.reason)) << shown.first().toStdString();
    }
    // The sink refers to the local list, and the notices and file path are global too, so all
    // three are reset for the tests that follow.
    setOperatorNoticeSink({});
    forgetOperatorNotices();
    registry::setFilePath({});
}
