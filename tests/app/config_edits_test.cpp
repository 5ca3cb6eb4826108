// The form-library add-ons of the Configuration dialog: the numeric edit's display
// pictures, display and typing, and the file and folder edits'
// browse buttons through a scripted dialog host.
#include "platform/vcl/BrowseDialogs.h"
#include "platform/vcl/CurrencyEdit.h"
#include "platform/vcl/FileDirEdit.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

namespace {

// Display pictures the edit takes, through its display text: rounding half away
// from zero on the decimal digits (2.675 is a hair below in binary), zero padding
// of decimals, no "-0", and the plain number for any other picture.
struct PictureCase {
    const char* picture;
    double value;
    const char* text;
};

// 17 significant digits tell any two doubles apart, so a failing 2.675 is printed as the value
// really stored.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << '"' << c.picture << "\" " << std::setprecision(17) << c.value;
}

class DisplayPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(DisplayPictures, LaysTheNumberOutByThePicture) {
    const PictureCase& c = GetParam();
    TCurrencyEdit edit;
    edit.SetDisplayFormat(QString::fromLatin1(c.picture));
    edit.SetValue(c.value);
    EXPECT_EQ(edit.DisplayText(), QString::fromLatin1(c.text));
}

// 1.005 is stored slightly below itself and still gives "1.01", so rounding the binary value would
// fail here. 4.25 is exact in binary: half away from zero gives "4.3" where half to even would
// give "4.2". 9.999 carries into a new digit, and -0.04 loses its sign along with its digits.
INSTANTIATE_TEST_SUITE_P(
    Pictures, DisplayPictures,
    testing::Values(PictureCase{"0.00", 2.675, "2.68"}, PictureCase{"0.00", 1.005, "1.01"},
                    PictureCase{"0.00", 9.999, "10.00"}, PictureCase{"0.00", 3.5, "3.50"},
                    PictureCase{"0.0", 4.25, "4.3"}, PictureCase{"0.0", -0.04, "0.0"},
                    PictureCase{"0.000", 0.0004, "0.000"}, PictureCase{"0.000", 0.0005, "0.001"},
                    PictureCase{"0.000", -1234.5675, "-1234.568"}, PictureCase{"", 2.7, "2.7"},
                    PictureCase{"", 1e20, "1e+20"}, PictureCase{"#,##0", 1234.5, "1234.5"}));

TEST(DisplayPictures, UseTheLocaleDecimalPoint) {
    // A default-constructed QLocale copies the current default, which is global to the process and
    // must be put back for the tests that follow.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TCurrencyEdit edit;
    edit.SetDisplayFormat("0.00");
    edit.SetValue(1234.5);
    // The text is read while the German locale is in force. The expected "1234,50" has the decimal
    // comma but no grouping dot.
    const QString shown = edit.DisplayText();
    QLocale::setDefault(saved);
    EXPECT_EQ(shown, "1234,50");
}

// The waiting time as the Configuration dialog shows it (DisplayFormat "0", the
// edit without the focus): whole minutes, rounded half away from zero from the
// value's 15-digit decimal form, no grouping, never "-0".
struct ShownMinutes {
    double value;
    const char* text;
};

void PrintTo(const ShownMinutes& c, std::ostream* os) {
    *os << std::setprecision(17) << c.value;
}

class WaitingTimeDisplay : public testing::TestWithParam<ShownMinutes> {};

// The edit is never shown here and so has no focus; in that state the text in the box and the
// display text must agree.
TEST_P(WaitingTimeDisplay, ShowsWholeMinutes) {
    TCurrencyEdit edit;
    edit.SetDisplayFormat("0");
    edit.SetValue(GetParam().value);
    EXPECT_EQ(edit.text(), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(edit.DisplayText(), QString::fromLatin1(GetParam().text));
}

// The 15-digit step comes before the rounding: 0.49999999999999994 becomes 0.500000000000000 and
// then "1", and 4503599627370495.5 becomes 4.50359962737050e15, hence the final "500". Large
// values are written out in full, so 1e20 has no exponent here, unlike with the empty picture.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationDialog, WaitingTimeDisplay,
    testing::Values(ShownMinutes{5, "5"}, ShownMinutes{0, "0"}, ShownMinutes{-0.0, "0"},
                    ShownMinutes{1, "1"}, ShownMinutes{30, "30"}, ShownMinutes{1440, "1440"},
                    ShownMinutes{2.7, "3"}, ShownMinutes{2.5, "3"}, ShownMinutes{0.5, "1"},
                    ShownMinutes{1.5, "2"}, ShownMinutes{3.5, "4"}, ShownMinutes{0.4, "0"},
                    ShownMinutes{-0.4, "0"}, ShownMinutes{-0.5, "-1"}, ShownMinutes{-2.5, "-3"},
                    ShownMinutes{-3, "-3"}, ShownMinutes{12.25, "12"}, ShownMinutes{59.5, "60"},
                    ShownMinutes{0.49999999999999994, "1"}, ShownMinutes{2.4999999999999996, "3"},
                    ShownMinutes{1234567, "1234567"}, ShownMinutes{1e15, "1000000000000000"},
                    ShownMinutes{4503599627370495.5, "4503599627370500"},
                    ShownMinutes{123456789012345678.0, "123456789012346000"},
                    ShownMinutes{1e20, "100000000000000000000"},
                    ShownMinutes{1.2345678901234567e22, "12345678901234600000000"},
                    ShownMinutes{-987654321.5, "-987654322"}));

// Two edits on a window, so the focus can move from one to the other.
struct EditWindow {
    // Must stay the first member: the two widgets below are created with it as parent, and members
    // are initialised in the order of declaration. The window also deletes them.
    QDialog window;
    TCurrencyEdit* edit = new TCurrencyEdit(&window);
    QPushButton* other = new QPushButton("other", &window);
    EditWindow() {
        edit->setGeometry(0, 0, 121, 21);
        other->setGeometry(0, 30, 75, 25);
        edit->SetDisplayFormat("0");
        edit->SetValue(5);
        window.show();
        // Gives the focus to the button, so that each test starts with the edit unfocused and in
        // its display form.
        other->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // A widget has the keyboard focus only in the active window, and activation may arrive
        // late from the window system. Without this wait focusEdit() could time out.
        EXPECT_TRUE(testsupport::waitUntil([&] { return window.isActiveWindow(); }));
    }
    // Returns once the focus has really moved, so a test can read the typing form straight
    // afterwards.
    void focusEdit() {
        edit->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(testsupport::waitUntil([&] { return edit->hasFocus(); }));
    }
    void focusOther() {
        other->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !edit->hasFocus(); }));
    }
};

TEST(CurrencyEdit, ShowsTheDisplayFormatUnfocusedAndThePlainNumberForTyping) {
    EditWindow w;
    w.edit->SetValue(2.7);
    EXPECT_EQ(w.edit->text(), "3");
    // Rounding touches the display alone. The value stays 2.7, which is why the focus can bring
    // "2.7" back after "3" was shown.
    EXPECT_DOUBLE_EQ(w.edit->Value(), 2.7);
    w.focusEdit();
    EXPECT_EQ(w.edit->text(), "2.7");
    w.focusOther();
    EXPECT_EQ(w.edit->text(), "3");
}

TEST(CurrencyEdit, TypingSetsTheValueAtOnceAndRejectsWhatIsNoNumber) {
    EditWindow w;
    w.focusEdit();
    // With everything selected, the first key replaces the old text instead of adding to it.
    w.edit->selectAll();
    QTest::keyClicks(w.edit, "12.25x");
    EXPECT_EQ(w.edit->text(), "12.25");
    EXPECT_DOUBLE_EQ(w.edit->Value(), 12.25); // before the focus leaves
    QTest::keyClicks(w.edit, "9");            // a third decimal is refused
    EXPECT_EQ(w.edit->text(), "12.25");
    w.edit->selectAll();
    QTest::keyClicks(w.edit, "-3");
    EXPECT_DOUBLE_EQ(w.edit->Value(), -3);
    w.edit->selectAll();
    QTest::keyClick(w.edit, Qt::Key_Delete);
    // An emptied edit counts as 0 at once, and shows "0" only after the focus has left.
    EXPECT_DOUBLE_EQ(w.edit->Value(), 0);
    w.focusOther();
    EXPECT_EQ(w.edit->text(), "0");
}

TEST(CurrencyEdit, ValuePropertyKeepsRangeAndRefusesNonNumbers) {
    TCurrencyEdit edit;
    edit.SetDisplayFormat("0.0");
    // setProperty returns true only for a property declared in the class, so this also checks that
    // "Value" is declared under that name.
    ASSERT_TRUE(edit.setProperty("Value", 4.25));
    EXPECT_DOUBLE_EQ(edit.property("Value").toDouble(), 4.25);
    EXPECT_EQ(edit.text(), "4.3");
    edit.SetValue(INFINITY);
    // Infinity does not leave the earlier 4.25 in place: the value becomes 0.
    EXPECT_DOUBLE_EQ(edit.Value(), 0);
    edit.SetMinValue(1);
    edit.SetMaxValue(10);
    // Setting the limits moves a value already held: the 0 from above becomes 1 without another
    // SetValue.
    EXPECT_DOUBLE_EQ(edit.Value(), 1);
    edit.SetValue(50);
    EXPECT_DOUBLE_EQ(edit.Value(), 10);
}

TEST(FileDirEdits, FilterTextBecomesQtNameFilters) {
    // Each description and mask pair gives one filter, with the masks added in parentheses even
    // where the description already shows them. "*.*" turns into "*", since Qt's pattern would
    // otherwise miss names without a dot.
    EXPECT_EQ(qtNameFilters("AVI files (*.avi)|*.avi|All files (*.*)|*.*"),
              (QStringList{"AVI files (*.avi) (*.avi)", "All files (*.*) (*)"}));
    // Several masks are parted by semicolons in the source text and by spaces in Qt's form.
    EXPECT_EQ(qtNameFilters("Videos|*.avi;*.wmv"), QStringList{"Videos (*.avi *.wmv)"});
    EXPECT_TRUE(qtNameFilters("").isEmpty());
}

TEST(FileDirEdits, BrowseButtonPutsTheChosenFileIntoTheEdit) {
    const QString dir = testsupport::freshTempDir("browse");
    QDialog window;
    auto* edit = new TFilenameEdit(&window);
    edit->setGeometry(0, 0, 217, 21);
    edit->Filter = "AVI files (*.avi)|*.avi";
    edit->SetFileName(dir + "/old.avi");
    BrowseDialogScript script;
    // Answers are used up in order, one for each dialog asked for; nullopt stands for Cancel.
    script.fileAnswers = {dir + "/new clip.avi", std::nullopt};

    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    EXPECT_EQ(edit->FileName(), dir + "/new clip.avi");
    ASSERT_EQ(script.fileRequests.size(), 1u);
    // The edit's present name is split for the dialog: its folder becomes the starting place, and
    // "old.avi" alone the file name.
    EXPECT_EQ(script.fileRequests[0].InitialDir, dir);
    EXPECT_EQ(script.fileRequests[0].FileName, "old.avi");
    EXPECT_EQ(script.fileRequests[0].Filter, "AVI files (*.avi)|*.avi");
    EXPECT_EQ(script.owners[0], &window);

    // Cancelled: the edit keeps its name.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    // The second request shows that Alt+Down opens the same dialog as the button does.
    EXPECT_EQ(script.fileRequests.size(), 2u);
    EXPECT_EQ(edit->FileName(), dir + "/new clip.avi");
    // The button takes no focus, so a click on it leaves the focus where it was.
    EXPECT_EQ(edit->Button()->focusPolicy(), Qt::NoFocus);
}

// Only the name handed out loses the quotes, and the property reads the same as the method.
TEST(FileDirEdits, QuotedFileNameIsGivenWithoutItsQuotes) {
    TFilenameEdit edit;
    edit.setText("\"/srv/a b.avi\"");
    EXPECT_EQ(edit.FileName(), "/srv/a b.avi");
    EXPECT_EQ(edit.property("FileName").toString(), "/srv/a b.avi");
    edit.setText("/srv/plain.avi");
    EXPECT_EQ(edit.FileName(), "/srv/plain.avi");
}

TEST(FileDirEdits, FolderEditAsksFromItsTextOrInitialDir) {
    TDirectoryEdit edit;
    edit.InitialDir = "/start";
    BrowseDialogScript script;
    script.directoryAnswers = {QString("/opt/media player"), std::nullopt};
    // DoClick returns true when a folder was chosen and false on Cancel, which leaves the text
    // alone.
    EXPECT_TRUE(edit.DoClick());
    EXPECT_EQ(edit.text(), "/opt/media player");
    EXPECT_FALSE(edit.DoClick());
    EXPECT_EQ(edit.text(), "/opt/media player");
    ASSERT_EQ(script.directoryRequests.size(), 2u);
    // InitialDir counts only while the edit is empty; the second request starts from the folder
    // chosen in the first.
    EXPECT_EQ(script.directoryRequests[0].InitialDir, "/start");
    EXPECT_EQ(script.directoryRequests[1].InitialDir, "/opt/media player");
}

} // namespace
