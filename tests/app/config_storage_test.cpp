// The two storages under software\vorn\simpAP: the main window's (position and three
// named values with their defaults) and the dialog's. What one writes, the other
// reads; a main window closed with nothing stored leaves the waiting time 1.
#include "app/Unit4.h"

#include "platform/vcl/CurrencyEdit.h"
#include "platform/vcl/FileDirEdit.h"
#include "platform/vcl/FormStorage.h"
#include "platform/win/registry.h"
#include "tests/support/test_support.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Pairs a plain widget, whose TFormStorage uses the same registry key as the dialog, with a real
// TForm4 to show that each side reads what the other wrote. Values travel as text: closing or
// SaveFormPlacement writes them, showing the dialog or RestoreFormPlacement reads them. The main
// side therefore restores again after the dialog has closed before its values are checked. The
// fixture gives each test its own registry file and fails it on any reported storage error.
const QString kKey = QStringLiteral("software\\vorn\\simpAP");

// A window with a storage set up as the main window's.
struct MainLike {
    // Declared before the storage, which is given its address: members are destroyed in reverse
    // order, so the storage goes first.
    QWidget window;
    std::unique_ptr<TFormStorage> storage;
    MainLike() {
        window.setObjectName("Form1");
        window.setGeometry(365, 89, 640, 528);
        storage = std::make_unique<TFormStorage>(&window, "FormStorage1");
        // Root and Path joined by a backslash give kKey, the key the checks read.
        storage->Root = "software\\vorn";
        storage->Path = "simpAP";
        storage->StorePlacement = true;
        storage->AddStoredValue("CurrencyEdit1_Value", 1);
        storage->AddStoredValue("FilenameEdit1_FileName", QString());
        storage->AddStoredValue("DirectoryEdit1_Text", QString());
    }
};

class SharedStorage : public testing::Test {
protected:
    void SetUp() override {
        registry::setFilePath(testsupport::freshTempDir("shared-storage") + "/registry.ini");
        setFormStorageErrorHandler([this](const std::exception& e) { errors_ << e.what(); });
    }
    void TearDown() override {
        setFormStorageErrorHandler({});
        registry::setFilePath({});
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join("; ").toStdString();
    }
    QStringList errors_;
};

TEST_F(SharedStorage, MainWindowClosedWithNothingStoredLeavesTheWaitingTimeOne) {
    {
        // The test never calls a save itself; the entries come from closing or destroying the
        // window inside this block.
        MainLike main;
        main.window.show();
        main.window.close();
    }
    EXPECT_EQ(registry::readString(kKey, "CurrencyEdit1_Value"), QString("1"));
    EXPECT_EQ(registry::readString(kKey, "FilenameEdit1_FileName"), QString(""));
    EXPECT_EQ(registry::readString(kKey, "DirectoryEdit1_Text"), QString(""));
    EXPECT_EQ(registry::readString(kKey, "Left"), QString("365"));

    // A later dialog shows 1 instead of its design value 5.
    TForm4 form(nullptr);
    form.show();
    EXPECT_DOUBLE_EQ(form.CurrencyEdit1->Value(), 1);
    form.close();
}

TEST_F(SharedStorage, NamedValuesKeepTheirDefaultsUntilStoredAndFollowTheDialog) {
    MainLike main;
    main.storage->RestoreFormPlacement();
    // Nothing is stored yet, so the default is still the integer 1. The checks after the dialog
    // compare text, because 2.7 has then been through the registry.
    EXPECT_EQ(main.storage->StoredValue("CurrencyEdit1_Value"), QVariant(1));
    EXPECT_EQ(main.storage->StoredValue("DirectoryEdit1_Text").toString(), "");
    // An unknown name yields an invalid QVariant, which a caller can tell from a stored empty
    // string.
    EXPECT_FALSE(main.storage->StoredValue("NoSuchValue").isValid());

    {
        TForm4 form(nullptr);
        form.show();
        form.CurrencyEdit1->SetValue(2.7);
        form.FilenameEdit1->setText("/srv/a.avi");
        // The trailing backslash checks that the path survives the registry file unchanged in both
        // directions.
        form.DirectoryEdit1->setText("/opt/player\\");
        form.close();
    }
    main.storage->RestoreFormPlacement();
    EXPECT_EQ(main.storage->StoredValue("CurrencyEdit1_Value").toString(), "2.7");
    EXPECT_EQ(main.storage->StoredValue("FilenameEdit1_FileName").toString(), "/srv/a.avi");
    EXPECT_EQ(main.storage->StoredValue("DirectoryEdit1_Text").toString(), "/opt/player\\");

    // Saving the main window writes them back unchanged.
    main.storage->SaveFormPlacement();
    EXPECT_EQ(registry::readString(kKey, "CurrencyEdit1_Value"), QString("2.7"));
    EXPECT_EQ(registry::readString(kKey, "DirectoryEdit1_Text"), QString("/opt/player\\"));
}

TEST_F(SharedStorage, RestoreMovesTheMainWindowBackToItsStoredPosition) {
    registry::writeString(kKey, "Left", "20");
    registry::writeString(kKey, "Top", "30");
    // Width and height equal the size MainLike starts with, so the restore only has to move the
    // window, from 365, 89 to 20, 30.
    registry::writeString(kKey, "Width", "640");
    registry::writeString(kKey, "Height", "528");
    MainLike main;
    main.storage->RestoreFormPlacement();
    EXPECT_EQ(main.window.geometry().topLeft(), QPoint(20, 30));
    main.storage->SetStoredValue("FilenameEdit1_FileName", "/srv/b.avi");
    // A name not added before becomes a new entry, while the line above replaces an existing one:
    // three from the constructor plus Extra make 4.
    main.storage->SetStoredValue("Extra", 3);
    EXPECT_EQ(main.storage->StoredValues.size(), 4);
    main.storage->SaveFormPlacement();
    EXPECT_EQ(registry::readString(kKey, "FilenameEdit1_FileName"), QString("/srv/b.avi"));
    EXPECT_EQ(registry::readString(kKey, "Extra"), QString("3"));
}

} // namespace
