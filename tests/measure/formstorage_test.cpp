// Tests of the registry-backed form storage: property round trips, the value text,
// missing and bad values, placement and version, automatic restore/save, failures.
#include "platform/vcl/FormStorage.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString kRoot = QStringLiteral("software\\vorn\\capture");
// The path ends in a backslash but the key made from it does not; KeyAndValueNames checks that the
// two agree.
const QString kPath = QStringLiteral("Fm_showStretch\\");
const QString kKey = QStringLiteral("software\\vorn\\capture\\Fm_showStretch");

// A small form with the kinds of properties the program stores.
struct Form {
    // The dialog is the parent of the widgets and deletes them, so the raw pointers below are good
    // for as long as the Form is. The object names set in the constructor are the ones StoredProps
    // refers to.
    QDialog dialog;
    QRadioButton* jr50;
    QRadioButton* jr250;
    QLineEdit* edit;
    QSpinBox* spin;
    Form() {
        dialog.setObjectName("Fm_test");
        // Both radio buttons have the same parent, so Qt makes them exclusive: checking one
        // unchecks the other. Several tests rely on that.
        jr50 = new QRadioButton(&dialog);
        jr50->setObjectName("jr50");
        jr250 = new QRadioButton(&dialog);
        jr250->setObjectName("jr250");
        edit = new QLineEdit(&dialog);
        edit->setObjectName("FilenameEdit1");
        edit->setText("design");
        spin = new QSpinBox(&dialog);
        spin->setObjectName("CurrencyEdit1");
        // A spin box stops at 99 by default, which would cut the 345 used in the round trip test.
        spin->setRange(0, 1000);
        spin->setValue(7);
    }
    // The caller owns the storage. The tests keep it in a local declared after the Form, or use it
    // as a temporary, so it is destroyed while the dialog and its widgets still exist.
    std::unique_ptr<TFormStorage> storage() {
        auto s = std::make_unique<TFormStorage>(&dialog, "JvFormStorage1");
        s->Root = kRoot;
        s->Path = kPath;
        s->StoredProps = {"jr250.Checked", "jr50.Checked", "FilenameEdit1.Text",
                          "CurrencyEdit1.Value"};
        // With this off, a test saves and restores by calling the methods itself; the show and
        // hide test turns it on.
        s->Active = false;
        return s;
    }
};

// The registry path and the error handler are global, so each test gets an empty registry of its
// own and collects the reported messages in errors.
class FormStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry::setFilePath(testsupport::freshTempDir("formstorage") + "/registry.ini");
        setFormStorageErrorHandler(
            [this](const std::exception& e) { errors.push_back(QString::fromUtf8(e.what())); });
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture, so it has to be removed before the fixture
        // goes away.
        setFormStorageErrorHandler({});
        registry::setFilePath(QString());
    }
    std::vector<QString> errors;
};

// Needs no fixture: only names are computed, with no form and without reading or writing the
// registry.
TEST(FormStorageNames, KeyAndValueNames) {
    TFormStorage s(nullptr);
    s.Root = kRoot;
    s.Path = kPath;
    EXPECT_EQ(s.key(), kKey);
    s.Root = "software\\vorn\\simpAP";
    // With an empty path the key is the root alone, with no backslash added.
    s.Path = QString();
    EXPECT_EQ(s.key(), "software\\vorn\\simpAP");
    EXPECT_EQ(TFormStorage::valueName("jr50.Checked"), "jr50_Checked");
    EXPECT_EQ(TFormStorage::valueName("DirectoryEdit1.Text"), "DirectoryEdit1_Text");
}

TEST_F(FormStorageTest, SavedPropertiesComeBackInANewForm) {
    {
        // This form is gone before the second one is made, so the values can reach the second only
        // through the registry.
        Form f;
        f.jr250->setChecked(true);
        f.edit->setText("C:\\films\\a b.avi");
        f.spin->setValue(345);
        f.storage()->SaveFormPlacement();
    }
    EXPECT_EQ(registry::readString(kKey, "jr250_Checked").value_or("?"), "True");
    EXPECT_EQ(registry::readString(kKey, "jr50_Checked").value_or("?"), "False");
    EXPECT_EQ(registry::readString(kKey, "CurrencyEdit1_Value").value_or("?"), "345");

    // Starts from the design values, unchecked, "design" and 7, all different from what was saved,
    // so the checks below fail if nothing is restored.
    Form g;
    int raised = 0;
    auto s = g.storage();
    s->OnRestorePlacement = [&](QObject* sender) {
        EXPECT_EQ(sender, s.get());
        ++raised;
    };
    s->RestoreFormPlacement();
    EXPECT_TRUE(g.jr250->isChecked());
    EXPECT_FALSE(g.jr50->isChecked());
    EXPECT_EQ(g.edit->text(), "C:\\films\\a b.avi");
    EXPECT_EQ(g.spin->value(), 345);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormStorageTest, MissingValuesKeepDesignValuesAndDigitsReadAsBooleans) {
    // The only value in the key: the other three properties have nothing stored and must keep what
    // the constructor gave them.
    registry::writeString(kKey, "jr50_Checked", "1");
    Form f;
    f.storage()->RestoreFormPlacement();
    EXPECT_TRUE(f.jr50->isChecked());
    EXPECT_EQ(f.edit->text(), "design");
    EXPECT_EQ(f.spin->value(), 7);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormStorageTest, BadValueRestoresNothingReportsAndStillRaisesTheEvent) {
    // A good value, and jr250 comes first in StoredProps. It must still not be applied, because a
    // later value is bad: the restore is all or nothing.
    registry::writeString(kKey, "jr250_Checked", "True");
    registry::writeString(kKey, "CurrencyEdit1_Value", "lots");
    Form f;
    auto s = f.storage();
    bool raised = false;
    s->OnRestorePlacement = [&](QObject*) { raised = true; };
    s->RestoreFormPlacement();
    EXPECT_FALSE(f.jr250->isChecked());
    EXPECT_EQ(f.spin->value(), 7);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("lots")) << errors[0].toStdString();
    EXPECT_TRUE(raised);
}

// A damaged registry can hold a megabyte where a number belongs: the message shows
// the first 60 characters and "…" (a box lays out all it is given), and a number
// longer than any number is invalid without being parsed.
TEST_F(FormStorageTest, LongStoredValuesAreCutInTheMessageAndLongNumbersAreInvalid) {
    const QString ellipsis = QString(QChar(0x2026));
    const struct {
        const char* name;
        QString stored;
        QString shown; // in the message; empty: no message
    } cases[] = {
        {"megabyte of digits", QString(1 << 20, '1'), QString(60, '1') + ellipsis},
        {"long number with leading zeros", QString(99, '0') + "1", QString(60, '0') + ellipsis},
        {"sixty characters shown whole", QString(60, 'x'), QString(60, 'x')},
        {"sixty-one cut", QString(61, 'x'), QString(60, 'x') + ellipsis},
        {"a number with spaces around", "  120  ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // A new file for each case, so nothing stored by the case before can be read.
        registry::setFilePath(testsupport::freshTempDir("formstorage-long") + "/registry.ini");
        // The rest of the placement is valid, which leaves Left as the only value that can be
        // reported.
        for (const char* name : {"Top", "Width", "Height", "WindowState"})
            registry::writeString(kKey, name, "100");
        registry::writeString(kKey, "Left", c.stored);
        Form f;
        // A known geometry, so that a refused restore can be seen to have left the dialog where it
        // was.
        f.dialog.setGeometry(40, 50, 300, 200);
        auto s = f.storage();
        s->StorePlacement = true;
        s->RestoreFormPlacement();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(errors.empty());
            // Left is 120 once the spaces are dropped; top, width and height are the 100s stored
            // above.
            EXPECT_EQ(f.dialog.geometry(), QRect(120, 100, 100, 100));
            continue;
        }
        // Stops the test here if nothing was reported, since the next line indexes errors.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "\"" + c.shown + "\" is not a valid value for Left");
        EXPECT_EQ(f.dialog.geometry(), QRect(40, 50, 300, 200));
    }
    // Goes to the registry file of the last case. A hundred characters again, so the caller's
    // default comes back and not 7.
    registry::writeString(kKey, "Count", QString(99, '0') + "7");
    EXPECT_EQ(Form().storage()->ReadInteger("Count", -1), -1);
}

// A save is one write of the registry file, however many values it holds: every
// write waits for the disk, and a window saves as it closes. inotify counts the
// times the file is made or replaced.
TEST_F(FormStorageTest, ASaveWritesTheRegistryFileOnce) {
    const QString dir = testsupport::freshTempDir("formstorage-once");
    registry::setFilePath(dir + "/registry.ini");
    // Non-blocking, so that read fails once the queue is empty and ends the loop below instead of
    // waiting for more events.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches the folder, not the file: the file does not exist yet, and a file renamed into place
    // would not be the one watched. The watch has to start before the save.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir).constData(), IN_MOVED_TO | IN_CREATE),
              0);
    // Reading takes the events off the queue, so a second call would count only what happened
    // since the first.
    auto replaced = [watch] {
        int count = 0;
        // Aligned because the bytes are read in place as inotify_event structures.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Files with other names, such as a temporary one that is then renamed, do not
                // count. An event without a name has len 0.
                if (e->len && QLatin1String(e->name) == QLatin1String("registry.ini"))
                    ++count;
                // Events vary in size: the name follows the fixed part, and len includes its
                // padding.
                p += sizeof(inotify_event) + e->len;
            }
        return count;
    };
    Form f;
    auto s = f.storage();
    s->StorePlacement = true;
    s->AddStoredValue("FilenameEdit1_FileName", "movie.avi");
    s->SaveFormPlacement();
    EXPECT_EQ(replaced(), 1);
    EXPECT_TRUE(errors.empty());
    // All of the record is there: 4 properties, 1 named value, 5 placement values
    // and the version.
    EXPECT_EQ(registry::valueNames(kKey).size(), 11);
    EXPECT_EQ(registry::readString(kKey, "FilenameEdit1_FileName").value_or(""), "movie.avi");
    close(watch);
}

TEST_F(FormStorageTest, UnknownComponentIsReportedNotThrown) {
    Form f;
    auto s = f.storage();
    // Added last, after four properties that can be saved, so the empty key checked at the end
    // shows that none of them was written ahead of the failure.
    s->StoredProps << "NoSuchEdit.Text";
    s->SaveFormPlacement();
    s->RestoreFormPlacement();
    // One report from the save and one from the restore.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].contains("NoSuchEdit"));
    // A save that failed part-way wrote nothing.
    EXPECT_TRUE(registry::valueNames(kKey).isEmpty());
}

TEST_F(FormStorageTest, UnwritableRegistryIsReportedAndTheFormCarriesOn) {
    const QString dir = testsupport::freshTempDir("formstorage-blocked");
    // A plain file stands where the registry's folder would have to be. That stops even root,
    // which permissions would not.
    QFile blocker(dir + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    registry::setFilePath(dir + "/file/registry.ini"); // a folder that cannot exist
    Form f;
    f.jr50->setChecked(true);
    f.storage()->SaveFormPlacement();
    // One report for the whole save, not one for each value.
    ASSERT_EQ(errors.size(), 1u);
    // Fits either radio button, so the test does not fix which value the message names.
    EXPECT_TRUE(errors[0].contains("jr")) << errors[0].toStdString();
}

TEST_F(FormStorageTest, DefaultErrorHandlerShowsAnErrorBox) {
    // Takes away the handler SetUp installed, so the default one runs and errors stays empty.
    setFormStorageErrorHandler({});
    MessageBoxRecorder boxes;
    registry::writeString(kKey, "jr50_Checked", "maybe");
    Form f;
    f.storage()->RestoreFormPlacement();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    EXPECT_TRUE(boxes.boxes[0].text.contains("maybe"));
}

TEST_F(FormStorageTest, ShowRestoresHideSavesAndDestroySavesWhenNotHidden) {
    registry::writeString(kKey, "jr50_Checked", "True");
    {
        Form f;
        // Declared after f, so at the end of the block the storage is destroyed first, with the
        // dialog still shown and its widgets alive.
        auto s = f.storage();
        s->Active = true;
        int restores = 0;
        s->OnRestorePlacement = [&](QObject*) { ++restores; };
        f.dialog.show();
        EXPECT_TRUE(f.jr50->isChecked());
        EXPECT_EQ(restores, 1);
        // Also unchecks jr50, so the hide stores True for jr250 and False for jr50.
        f.jr250->setChecked(true);
        f.dialog.hide();
        EXPECT_EQ(registry::readString(kKey, "jr250_Checked").value_or("?"), "True");
        f.dialog.show(); // a second show restores again what the hide saved
        EXPECT_EQ(restores, 2);
        // Swaps the buttons again with no hide to follow. The registry still holds jr250 as True,
        // so the two checks after the block pass only if the destruction saved.
        f.jr50->setChecked(true);
    } // destroyed while shown: saves
    EXPECT_EQ(registry::readString(kKey, "jr50_Checked").value_or("?"), "True");
    EXPECT_EQ(registry::readString(kKey, "jr250_Checked").value_or("?"), "False");
}

TEST_F(FormStorageTest, PlacementRoundTripAndOtherVersionIgnored) {
    {
        Form f;
        f.dialog.setGeometry(40, 50, 300, 200);
        auto s = f.storage();
        s->StorePlacement = true;
        s->Version = 3;
        f.jr250->setChecked(true);
        s->SaveFormPlacement();
    }
    EXPECT_EQ(registry::readString(kKey, "Width").value_or("?"), "300");
    EXPECT_EQ(registry::readString(kKey, "Version").value_or("?"), "3");
    {
        Form f;
        auto s = f.storage();
        s->StorePlacement = true;
        s->Version = 3;
        s->RestoreFormPlacement();
        // The dialog is never shown, so no window manager can move or resize it before these
        // checks.
        EXPECT_EQ(f.dialog.geometry().size(), QSize(300, 200));
        EXPECT_EQ(f.dialog.geometry().topLeft(), QPoint(40, 50));
        EXPECT_TRUE(f.jr250->isChecked());
    }
    Form f;
    auto s = f.storage();
    s->StorePlacement = true;
    // The record was saved as version 3. A different number makes the restore skip all of it, the
    // properties as well as the placement.
    s->Version = 4;
    s->RestoreFormPlacement();
    EXPECT_FALSE(f.jr250->isChecked());
    EXPECT_NE(f.dialog.geometry().size(), QSize(300, 200));
}

TEST_F(FormStorageTest, NamedValues) {
    Form f;
    auto s = f.storage();
    // Named values go under the same key as the form's properties, here the root alone.
    s->Root = "software\\vorn\\simpAP";
    s->Path = QString();
    EXPECT_EQ(s->ReadInteger("WaitTime", 15), 15);
    s->WriteInteger("WaitTime", 120);
    // The equals sign separates name and value in an ini file, so it must come back as part of the
    // text.
    s->WriteString("Note", "x=1");
    EXPECT_EQ(s->ReadInteger("WaitTime", 15), 120);
    EXPECT_EQ(s->ReadString("Note"), "x=1");
    // Text that is not a number gives the caller's default, just as a missing value does.
    registry::writeString("software\\vorn\\simpAP", "Broken", "twelve");
    EXPECT_EQ(s->ReadInteger("Broken", -1), -1);
}

} // namespace
