// The per-user registry: round trips, deletion, and two processes writing at once.
#include "platform/win/registry.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

TEST(Registry, DefaultFileLivesUnderTheUserConfigFolder) {
    EXPECT_EQ(registry::filePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/capture/registry.ini");
}

TEST(Registry, ValuesSurviveARoundTripThroughTheFile) {
    const QString file = testsupport::freshTempDir("reg-roundtrip") + "/sub/registry.ini";
    registry::setFilePath(file);
    const QString key = R"(software\vorn\simpAP)";
    EXPECT_FALSE(registry::readString(key, "CurrencyEdit1_Value").has_value());
    ASSERT_TRUE(registry::writeString(key, "CurrencyEdit1_Value", "5"));
    ASSERT_TRUE(registry::writeString(key, "DirectoryEdit1_Text", R"(C:\Program Files\Player\)"));
    ASSERT_TRUE(
        registry::writeString(R"(software\vorn\capture\Fm_showStretch)", "jr50_Checked", "True"));
    EXPECT_TRUE(QFile::exists(file));

    EXPECT_EQ(registry::readString(key, "CurrencyEdit1_Value").value_or(""), "5");
    EXPECT_EQ(registry::readString(R"(SOFTWARE\Vorn\SimpAP\)", "DirectoryEdit1_Text").value_or(""),
              R"(C:\Program Files\Player\)")
        << "keys are case-insensitive";
    EXPECT_EQ(registry::valueNames(key).size(), 2);

    ASSERT_TRUE(registry::deleteValue(key, "CurrencyEdit1_Value"));
    EXPECT_FALSE(registry::readString(key, "CurrencyEdit1_Value").has_value());
    ASSERT_TRUE(registry::deleteKey(R"(software\vorn\capture)"));
    EXPECT_FALSE(registry::readString(R"(software\vorn\capture\Fm_showStretch)", "jr50_Checked"));
    EXPECT_TRUE(registry::readString(key, "DirectoryEdit1_Text").has_value());
    registry::setFilePath({});
}

TEST(Registry, EveryListedNameReads) {
    // A hand-edited file may give a value that is no text at all, or a line without a name.
    const QString file = testsupport::freshTempDir("reg-listed") + "/registry.ini";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[software/vorn/simpap]\nWidth=@Invalid()\n=no name\nLeft=12\n");
    f.close();
    registry::setFilePath(file);
    const QString key = R"(software\vorn\simpAP)";
    const QStringList names = registry::valueNames(key);
    EXPECT_EQ(names, (QStringList{"Left", "Width"}));
    for (const QString& name : names)
        EXPECT_TRUE(registry::readString(key, name).has_value()) << name.toStdString();
    EXPECT_EQ(registry::readString(key, "Width").value_or("?"), "");
    EXPECT_FALSE(registry::readString(key, "Height").has_value());
    registry::setFilePath({});
}

// A file the settings library could not parse (left by a crash or an editor) is
// no write failure: the write succeeds and its value reads back. A write that
// cannot reach the disk is one.
TEST(Registry, OnlyAFailedWriteIsAWriteFailure) {
    const QString dir = testsupport::freshTempDir("reg-garbage");
    const QString key = R"(software\vorn\simpAP)";
    const struct {
        const char* name;
        QByteArray content; // of registry.ini; null: a plain file stands where its folder would be
        bool written;
    } cases[] = {
        {"garbage", QByteArray("\x01\x02 not a settings file\n[unclosed\nno equals here\n"), true},
        {"binary", QByteArray(4096, '\xff'), true},
        {"clean", QByteArray("[software]\nother=1\n"), true},
        {"folder is a file", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = dir + "/" + c.name;
        QString file = sub + "/registry.ini";
        if (c.content.isNull()) {
            QFile blocker(sub);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else {
            ASSERT_TRUE(QDir().mkpath(sub));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        registry::setFilePath(file);
        EXPECT_EQ(registry::writeString(key, "Left", "365"), c.written);
        EXPECT_EQ(registry::writeString(key, "Top", "89"), c.written);
        EXPECT_EQ(registry::writeStrings(key, {{"Width", "640"}, {"Height", "574"}}), c.written);
        if (c.written) {
            EXPECT_EQ(registry::readString(key, "Left").value_or(""), "365");
            EXPECT_EQ(registry::readString(key, "Top").value_or(""), "89");
            EXPECT_EQ(registry::readString(key, "Width").value_or(""), "640");
            EXPECT_EQ(registry::readString(key, "Height").value_or(""), "574");
        }
    }
    registry::setFilePath({});
}

TEST(Registry, TwoWriterProcessesBothKeepTheirValue) {
    const QString file = testsupport::freshTempDir("reg-two-writers") + "/registry.ini";
    const QString key = R"(software\vorn\simpAP)";
    QProcess a, b;
    a.start(REGISTRY_WRITER, {file, key, "FirstValue", "from-a"});
    b.start(REGISTRY_WRITER, {file, key, "SecondValue", "from-b"});
    ASSERT_TRUE(a.waitForFinished(20000));
    ASSERT_TRUE(b.waitForFinished(20000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    registry::setFilePath(file);
    EXPECT_EQ(registry::readString(key, "FirstValue").value_or(""), "from-a");
    EXPECT_EQ(registry::readString(key, "SecondValue").value_or(""), "from-b");
    registry::setFilePath({});
}
