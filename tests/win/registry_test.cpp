// The per-user registry: round trips, deletion, and two processes writing at once.
#include "platform/win/registry.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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
// no write failure: the write succeeds and its value reads back, kept in memory
// while the file stays as it is (writing it would drop its lines). A write that
// cannot reach the disk is one.
TEST(Registry, OnlyAFailedWriteIsAWriteFailure) {
    const QString dir = testsupport::freshTempDir("reg-garbage");
    const QString key = R"(software\vorn\simpAP)";
    const struct {
        const char* name;
        QByteArray content; // of registry.ini; null: a plain file stands where its folder would be
        bool written;
        bool fileKept; // byte for byte
    } cases[] = {
        {"garbage", QByteArray("\x01\x02 not a settings file\n[unclosed\nno equals here\n"), true,
         true},
        {"binary", QByteArray(4096, '\xff'), true, true},
        {"clean", QByteArray("[software]\nother=1\n"), true, false},
        {"folder is a file", QByteArray(), false, false},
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
        if (c.fileKept) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.content);
        }
        registry::discardPending();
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

// What registry.ini may be instead of a regular file, each made by the test in its
// own folder (never a node of the machine): nothing is read from it, no write
// replaces it, and the message names the file and why. A FIFO blocked start-up in
// open(); a write through a link replaced a device with a text file; a 60 MB file
// took most of a minute to read.
TEST(Registry, AFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    const QString dir = testsupport::freshTempDir("reg-refused");
    const QString key = R"(software\vorn\simpAP)";
    const QByteArray fifo = QFile::encodeName(dir + "/fifo");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray device = QFile::encodeName(dir + "/zero-like");
    const bool haveDevice = ::mknod(device.constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    ASSERT_TRUE(QDir(dir).mkdir("folder"));
    {
        // 60 MB, sparse: refused for its size before a byte is read.
        QFile huge(dir + "/huge.ini");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[software]\nother=1\n");
        ASSERT_TRUE(huge.resize(60 << 20));
    }
    const struct {
        const char* name;   // registry.ini's name in the folder
        const char* linkTo; // null: the name is the thing itself
        bool needsDevice;
        const char* readReason; // null: reads as an empty registry
        const char* writeReason;
    } cases[] = {
        {"fifo", nullptr, false, "It is a FIFO, not a regular file",
         "It is a FIFO, not a regular file"},
        {"zero-like", nullptr, true, "It is a character device, not a regular file",
         "It is a character device, not a regular file"},
        {"folder", nullptr, false, "Is a directory", "Is a directory"},
        {"huge.ini", nullptr, false, "It is larger than 4194304 bytes",
         "It is larger than 4194304 bytes"},
        {"to-fifo.ini", "fifo", false, "It is a FIFO, not a regular file",
         "It is a symbolic link to a FIFO, not to a regular file"},
        {"to-device.ini", "zero-like", true, "It is a character device, not a regular file",
         "It is a symbolic link to a character device, not to a regular file"},
        {"dangling.ini", "missing.ini", false, nullptr,
         "It is a symbolic link to nothing that exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsDevice && !haveDevice) {
            std::printf("[ skipped  ] %s: mknod is not allowed here\n", c.name);
            continue;
        }
        const QString file = dir + "/" + c.name;
        if (c.linkTo) {
            ASSERT_TRUE(QFile::link(c.linkTo, file));
        }
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
        registry::setFilePath(file);
        EXPECT_FALSE(registry::readString(key, "Left").has_value());
        EXPECT_TRUE(registry::valueNames(key).isEmpty());
        EXPECT_EQ(registry::lastError(),
                  c.readReason
                      ? QString("Cannot read the registry file \"%1\". %2").arg(file, c.readReason)
                      : QString());
        EXPECT_FALSE(registry::writeString(key, "Left", "365"));
        EXPECT_EQ(registry::lastError(),
                  QString("Cannot write the registry file \"%1\". %2").arg(file, c.writeReason));
        QStringList after = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                QDir::NoDotAndDotDot);
        after.removeAll(QString(c.name) + ".lock");
        EXPECT_EQ(after, before) << "nothing made or replaced";
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (haveDevice) {
        ASSERT_EQ(::lstat(device.constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_EQ(QFileInfo(dir + "/huge.ini").size(), 60 << 20);
    registry::setFilePath({});
}

// A registry.ini that links to a regular file (kept elsewhere, as dotfile managers
// do) has that file replaced; the link stays a link.
TEST(Registry, ALinkToARegularFileStaysALink) {
    const QString dir = testsupport::freshTempDir("reg-link");
    const QString real = dir + "/kept/registry.ini";
    ASSERT_TRUE(QDir(dir).mkdir("kept"));
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[software]\nother=1\n");
    }
    ASSERT_TRUE(QFile::link("kept/registry.ini", dir + "/registry.ini"));
    registry::setFilePath(dir + "/registry.ini");
    const QString key = R"(software\vorn\simpAP)";
    ASSERT_TRUE(registry::writeString(key, "Left", "365")) << registry::lastError().toStdString();
    EXPECT_EQ(QFile::symLinkTarget(dir + "/registry.ini"), real);
    EXPECT_EQ(registry::readString(key, "Left").value_or(""), "365");
    EXPECT_EQ(registry::readString("software", "other").value_or(""), "1");
    registry::setFilePath(real);
    EXPECT_EQ(registry::readString(key, "Left").value_or(""), "365");
    registry::setFilePath({});
}

// A registry.ini the user may not read (mode 000) or a folder the user may not
// write: the message names the file and the system's reason. Run as a user without
// privileges, as root would read and write anyway.
TEST(Registry, AWriteThatTheSystemRefusesSaysWhichFileAndWhy) {
    QString whyNot;
    const auto user = testsupport::otherUser(&whyNot);
    if (!user)
        GTEST_SKIP() << whyNot.toStdString();
    const QString root = testsupport::reachableTempDir("reg-perms");
    ASSERT_FALSE(root.isEmpty());
    const QString file = root + "/registry.ini";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[software]\nother=1\n");
    }
    const QByteArray encodedRoot = QFile::encodeName(root);
    ASSERT_EQ(::chown(encodedRoot.constData(), user->uid, user->gid), 0);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), user->uid, user->gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
    QString output;
    const int exit = testsupport::runAs(*user, REGISTRY_WRITER,
                                        {file, R"(software\vorn\simpAP)", "Left", "365"}, &output);
    EXPECT_EQ(exit, 1);
    EXPECT_EQ(output.trimmed(),
              QString("Cannot write the registry file \"%1\". Permission denied").arg(file));
    testsupport::removeReachableTree(root);
}
