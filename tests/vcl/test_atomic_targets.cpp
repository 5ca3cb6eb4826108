// What a save may touch: only its own file. The temporary is private until the
// rename; a link to a regular file has that file replaced and stays a link; a link
// to nothing or to something else, a FIFO or device, and a file the user may not
// write are refused; a folder that cannot be opened for its flush is no failure.
#include "picture_helpers.h"
#include "platform/vcl/atomicfile.h"
#include "platform/vcl/exceptions.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vcltest;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode;
}

// The process umask for as long as it is in scope.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

TEST(AtomicSave, TheTemporaryIsPrivateUntilTheRenameGivesTheFinalMode) {
    const QString dir = testsupport::freshTempDir("save-temp-mode");
    Umask mask(022);
    const struct {
        const char* name;
        int oldMode; // of the file saved over; -1: a new file
        mode_t finalMode;
    } cases[] = {{"new file", -1, 0644}, {"private picture", 0600, 0600}, {"shared", 0664, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name + ".jpg";
        if (c.oldMode >= 0) {
            writeAll(path, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.oldMode)), 0);
        }
        AtomicFileWriter writer(path);
        writer.write("new picture", 11);
        const QStringList temporaries = QDir(dir).entryList(
            {"." + QString(c.name) + ".jpg.capture-*.part"}, QDir::Hidden | QDir::Files);
        ASSERT_EQ(temporaries.size(), 1);
        EXPECT_EQ(modeOf(dir + "/" + temporaries[0]) & 07777, 0600u);
        writer.commit();
        EXPECT_EQ(modeOf(path) & 07777, c.finalMode);
        EXPECT_EQ(readAll(path), "new picture");
    }
}

TEST(AtomicSave, ALinkToARegularFileStaysALinkOtherTargetsAreRefused) {
    const QString dir = testsupport::freshTempDir("save-links");
    // Nodes of the test's own, in its own folder; the machine's are never touched.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600), 0);
    const bool haveDevice = ::mknod(QFile::encodeName(dir + "/zero-like").constData(),
                                    S_IFCHR | 0600, makedev(1, 5)) == 0;
    writeAll(dir + "/real.jpg", "old picture");
    const struct {
        const char* name;
        const char* linkTo; // null: the name itself is the target
        bool saved;
        const char* reason;
    } cases[] = {
        {"to-file.jpg", "real.jpg", true, ""},
        {"dangling.jpg", "missing.jpg", false, "It is a symbolic link to nothing that exists"},
        {"to-fifo.jpg", "fifo", false, "It is a symbolic link to a FIFO, not to a regular file"},
        {"to-device.jpg", "zero-like", false,
         "It is a symbolic link to a character device, not to a regular file"},
        {"fifo", nullptr, false, "It is a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!haveDevice && QByteArray(c.name) == "to-device.jpg") {
            std::printf("[ skipped  ] %s: mknod is not allowed here\n", c.name);
            continue;
        }
        const QString path = dir + "/" + c.name;
        if (c.linkTo) {
            ASSERT_TRUE(QFile::link(c.linkTo, path));
        }
        const QStringList before = entries(dir);
        try {
            AtomicFileWriter writer(path);
            writer.write("new picture", 11);
            writer.commit();
            EXPECT_TRUE(c.saved) << "saved through it";
        } catch (const EWriteError& e) {
            EXPECT_FALSE(c.saved) << e.Message.toStdString();
            EXPECT_EQ(e.Message, QString("Cannot write file \"%1\". %2").arg(path, c.reason));
        }
        EXPECT_EQ(entries(dir), before) << "only the target's contents may change";
        if (c.linkTo) {
            EXPECT_EQ(QFile::symLinkTarget(path), dir + "/" + c.linkTo) << "still the same link";
        }
    }
    EXPECT_EQ(readAll(dir + "/real.jpg"), "new picture");
    EXPECT_TRUE(S_ISFIFO(modeOf(dir + "/fifo")));
    if (haveDevice) {
        EXPECT_TRUE(S_ISCHR(modeOf(dir + "/zero-like")));
    }
}

// Run as a user without privileges: root may write anything, so the checks would
// never be seen. The folder allows a rename in the first two cases; the file's own
// permission decides, as for a write in place. A write-only folder cannot be opened
// for its flush, but the file is whole and in place: a save, not an error.
TEST(AtomicSave, TheFilesOwnPermissionDecidesAndAWriteOnlyFolderStillSaves) {
    QString whyNot;
    const auto user = testsupport::otherUser(&whyNot);
    if (!user)
        GTEST_SKIP() << whyNot.toStdString();
    const QString root = testsupport::reachableTempDir("save-perms");
    ASSERT_FALSE(root.isEmpty());
    const struct {
        const char* name;
        mode_t folderMode;
        bool folderIsTheUsers;
        int fileMode; // -1: no old file
        bool fileIsTheUsers;
        bool saved;
    } cases[] = {
        {"read-only file of the user's", 0755, true, 0444, true, false},
        {"another's file, open folder", 0777, false, 0644, false, false},
        {"write-only folder", 0333, true, -1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root + "/" + QString(c.name).replace(' ', '-');
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/picture.jpg";
        const QByteArray encodedPath = QFile::encodeName(path);
        if (c.fileMode >= 0) {
            writeAll(path, "old picture");
            ASSERT_EQ(::chmod(encodedPath.constData(), mode_t(c.fileMode)), 0);
            if (c.fileIsTheUsers) {
                ASSERT_EQ(::chown(encodedPath.constData(), user->uid, user->gid), 0);
            }
        }
        if (c.folderIsTheUsers) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user->uid, user->gid), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);

        QString output;
        const int exit =
            testsupport::runAs(*user, ATOMIC_SAVE_ONCE, {path, "new picture"}, &output);
        ASSERT_NE(exit, -1) << output.toStdString();
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (c.saved) {
            EXPECT_EQ(exit, 0) << output.toStdString();
            EXPECT_EQ(readAll(path), "new picture");
        } else {
            EXPECT_EQ(exit, 1);
            EXPECT_EQ(output.trimmed(),
                      QString("Cannot write file \"%1\". Permission denied").arg(path));
            EXPECT_EQ(readAll(path), "old picture");
            EXPECT_EQ(modeOf(path) & 07777, mode_t(c.fileMode));
        }
        EXPECT_EQ(entries(folder), QStringList{"picture.jpg"}) << "no temporary left";
    }
    testsupport::removeReachableTree(root);
}
