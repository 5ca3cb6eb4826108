// The Configuration dialog: its components as the form description lays them out,
// the tab order, its storage under software\vorn\simpAP (restore on show, save on
// close, design values when nothing is stored) and the Test button.
#include "app/Unit4.h"

#include "platform/vcl/CurrencyEdit.h"
#include "platform/vcl/FileDirEdit.h"
#include "platform/vcl/FormStorage.h"
#include "platform/vcl/forms.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/system.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Builds a TForm4 in every test against a registry file in a fresh temporary folder, so stored
// values can be seeded before the form restores them and read back after it saves. The fixture
// also fixes the screen size and collects storage errors, which fail the test in TearDown. Tests
// that need the modal loop go through runModal; the others show, close, destroy or restore the
// form directly. The registry path and the handlers outlive a single form, so SetUp installs them
// before one exists and TearDown takes them back.
const QString kKey = QStringLiteral("software\\vorn\\simpAP");

class ConfigForm : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::freshTempDir("config-form");
        registry::setFilePath(dir_ + "/registry.ini");
        setScreenSizeOverride(QSize(1024, 768));
        // The lambda holds this fixture's address, so TearDown has to remove it before the fixture
        // is destroyed.
        setFormStorageErrorHandler([this](const std::exception& e) { errors_ << e.what(); });
    }
    void TearDown() override {
        // Only the Test button case installs this handler, and it refers to locals of the test
        // body that are gone by now.
        setWinExecHandler({});
        setFormStorageErrorHandler({});
        setScreenSizeOverride({});
        registry::setFilePath({});
        // The form is a local of the test body, so anything it reported while saving in its
        // destructor is already in the list.
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join("; ").toStdString();
    }
    // Leaves an empty file behind: it is closed on return, and the caller needs only a path that
    // exists.
    QString makeFile(const QString& name) {
        const QString path = dir_ + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // Runs the dialog modally; `whileOpen` runs inside its loop, then Close is clicked.
    static int runModal(TForm4& form, const std::function<void()>& whileOpen) {
        // The timer fires once ShowModal runs its loop, so whileOpen sees the dialog after its
        // restore on show. Capturing by reference works because ShowModal does not return before
        // the dialog is closed.
        QTimer::singleShot(0, &form, [&] {
            whileOpen();
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        // A guard so a broken Close button fails the test instead of hanging it.
        QTimer::singleShot(20000, &form, [&] { form.done(-1); });
        // When the guard ends the dialog, its -1 is returned here and differs from mrCancel. After
        // a normal close the guard is still pending, but it is bound to the form and dies with it.
        return form.ShowModal();
    }

    QString dir_;
    QStringList errors_;
};

TEST_F(ConfigForm, BindsEveryHandlerOfItsDescription) {
    TForm4 form(nullptr);
    EXPECT_TRUE(form.unboundHandlers().isEmpty())
        << form.unboundHandlers().join(", ").toStdString();
}

TEST_F(ConfigForm, ComponentsTextsAndPlaces) {
    TForm4 form(nullptr);
    EXPECT_EQ(form.objectName(), "Form4");
    EXPECT_EQ(form.windowTitle(), "Configuration");
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_EQ(form.font().pixelSize(), 16);
    struct Place {
        QWidget* widget;
        QRect rect;
    };
    for (const Place& p :
         {Place{form.CurrencyEdit1, {136, 32, 121, 21}},
          Place{form.FilenameEdit1, {136, 80, 217, 21}},
          Place{form.DirectoryEdit1, {136, 120, 217, 21}}, Place{form.Button1, {176, 152, 75, 25}},
          Place{form.BitBtn1, {264, 152, 75, 25}}})
        EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->objectName().toStdString();
    struct Text {
        QLabel* label;
        QPoint at;
        const char* text;
    };
    for (const Text& t :
         {Text{form.Label1, {40, 32}, "Waiting time"}, Text{form.Label2, {264, 32}, "minutes"},
          Text{form.Label3, {80, 80}, "AVI file"},
          Text{form.Label4, {16, 120}, "Media Play path"}}) {
        EXPECT_EQ(t.label->pos(), t.at) << t.text;
        EXPECT_EQ(t.label->text(), t.text);
        // The hint depends on the font in use, so it serves as a lower bound: a narrower label
        // would cut its text.
        EXPECT_GE(t.label->width(), t.label->sizeHint().width()) << t.text;
    }
    EXPECT_EQ(form.Button1->text(), "Test");
    EXPECT_EQ(form.BitBtn1->text(), "&Close");
    EXPECT_EQ(form.CurrencyEdit1->DisplayFormat(), "0");
    // The form has not been shown, so these are the values before any restore.
    EXPECT_DOUBLE_EQ(form.CurrencyEdit1->Value(), 5);
    EXPECT_EQ(form.CurrencyEdit1->text(), "5");
    EXPECT_TRUE(form.FilenameEdit1->text().isEmpty());
    EXPECT_TRUE(form.DirectoryEdit1->text().isEmpty());
}

TEST_F(ConfigForm, CentredOnTheScreenByItsOuterSize) {
    TForm4 form(nullptr);
    // With the screen size set in SetUp this gives 313, 270, where 398 by 228 is the size
    // including the window frame.
    EXPECT_EQ(form.pos(), QPoint((1024 - 398) / 2, (768 - 228) / 2));
}

TEST_F(ConfigForm, TabOrderStartsAtCloseAndSkipsTheBrowseButtons) {
    TForm4 form(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Qt reports no focus widget while none of the program's windows is active, so the focus
    // checks have to wait for this.
    ASSERT_TRUE(testsupport::waitUntil([&] { return form.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), form.BitBtn1);
    // Focus starts on BitBtn1, so five Tabs make a full circle back to it. Button1 comes before
    // DirectoryEdit1 although it is placed below it.
    const std::vector<QWidget*> order = {form.CurrencyEdit1, form.FilenameEdit1, form.Button1,
                                         form.DirectoryEdit1, form.BitBtn1};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    form.close();
}

TEST_F(ConfigForm, NothingStoredKeepsTheDesignValuesAndCloseWritesThemAsText) {
    TForm4 form(nullptr);
    const int result = runModal(form, [&] {
        EXPECT_DOUBLE_EQ(form.CurrencyEdit1->Value(), 5);
        EXPECT_TRUE(form.FilenameEdit1->FileName().isEmpty());
    });
    // Close returns mrCancel and still saves, so this result must not be read as discarded
    // changes.
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(registry::readString(kKey, "CurrencyEdit1_Value"), QString("5"));
    // A missing entry would have no value and would not equal an empty string, so this proves that
    // empty fields are written too.
    EXPECT_EQ(registry::readString(kKey, "FilenameEdit1_FileName"), QString(""));
    EXPECT_EQ(registry::readString(kKey, "DirectoryEdit1_Text"), QString(""));
    EXPECT_TRUE(registry::readString(kKey, "Version").has_value());
}

TEST_F(ConfigForm, RestoresOnShowAndSavesWhatWasTypedOnClose) {
    registry::writeString(kKey, "CurrencyEdit1_Value", "7");
    registry::writeString(kKey, "FilenameEdit1_FileName", "/srv/clip.avi");
    // DirectoryEdit1_Text missing: the design value (empty) stays.
    TForm4 form(nullptr);
    runModal(form, [&] {
        EXPECT_DOUBLE_EQ(form.CurrencyEdit1->Value(), 7);
        EXPECT_EQ(form.FilenameEdit1->FileName(), "/srv/clip.avi");
        EXPECT_TRUE(form.DirectoryEdit1->text().isEmpty());
        // Selecting everything first makes the typed text replace the restored 7 instead of being
        // added to it.
        form.CurrencyEdit1->setFocus();
        form.CurrencyEdit1->selectAll();
        QTest::keyClicks(form.CurrencyEdit1, "2.7");
        form.DirectoryEdit1->setText("/opt/media player");
    });
    // The display format "0" does not round what is saved: the fraction of 2.7 is kept.
    EXPECT_EQ(registry::readString(kKey, "CurrencyEdit1_Value"), QString("2.7"));
    EXPECT_EQ(registry::readString(kKey, "FilenameEdit1_FileName"), QString("/srv/clip.avi"));
    EXPECT_EQ(registry::readString(kKey, "DirectoryEdit1_Text"), QString("/opt/media player"));
}

TEST_F(ConfigForm, UnreadableStoredValueIsReportedAndChangesNothing) {
    registry::writeString(kKey, "CurrencyEdit1_Value", "five");
    // This entry is readable on its own, yet it must not reach the form once another value has
    // failed.
    registry::writeString(kKey, "DirectoryEdit1_Text", "/opt/p");
    TForm4 form(nullptr);
    QStringList seen;
    // Takes the place of the fixture's handler; otherwise the expected error would land in errors_
    // and fail the test in TearDown.
    setFormStorageErrorHandler([&](const std::exception& e) { seen << e.what(); });
    form.FormStorage1->RestoreFormPlacement();
    EXPECT_EQ(seen.size(), 1);
    EXPECT_DOUBLE_EQ(form.CurrencyEdit1->Value(), 5);
    EXPECT_TRUE(form.DirectoryEdit1->text().isEmpty());
}

TEST_F(ConfigForm, DestroyingAnOpenDialogSavesItsValues) {
    {
        // The inner block destroys the form while it is still open, without a call to close,
        // before the registry is read.
        TForm4 form(nullptr);
        form.show();
        form.FilenameEdit1->SetFileName("/srv/x.avi");
    }
    EXPECT_EQ(registry::readString(kKey, "FilenameEdit1_FileName"), QString("/srv/x.avi"));
}

TEST_F(ConfigForm, TestButtonPlaysAnExistingFileAtOnce) {
    QStringList lines;
    std::vector<UINT> shows;
    setWinExecHandler([&](const QString& line, UINT show) {
        lines << line;
        shows.push_back(show);
        // WinExec signals success with a value above 31, so 33 stands for a started program.
        return 33u;
    });
    const QString clip = makeFile("demo clip.avi");
    TForm4 form(nullptr);
    form.DirectoryEdit1->setText("C:\\Player\\");
    form.FilenameEdit1->SetFileName(dir_ + "/missing.avi");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // A missing file starts nothing, so the single line counted below belongs to the second click.
    EXPECT_TRUE(lines.isEmpty());

    form.FilenameEdit1->SetFileName(clip);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0],
              "\"C:\\Player\\wmplayer.exe\" /prefetch:0 /Play /fullscreen \"" + clip + "\"");
    EXPECT_EQ(shows[0], SW_SHOWMAXIMIZED);
}

} // namespace
