// Saving is all or nothing for both file kinds: a missing folder or a write that
// hits the file-size limit raises the toolkit's exception, keeps the old file as
// it was and leaves no temporary file; a good save replaces the old file and
// keeps its permissions.
#include "picture_helpers.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/jpeg.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vcltest;

namespace {

// A file-size limit for this process while in scope; writes past it fail with
// EFBIG instead of a signal.
class FileSizeLimit {
public:
    // Lowers only the soft limit. The hard limit stays as it was, so the destructor can raise the
    // soft one again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Comes before the limit is lowered: the default action of SIGXFSZ ends the process, and
        // the test needs the write to return an error instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse, limit first, so the default signal action is never back
    // while the low limit still holds.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// One way of saving a bitmap. The name labels failures and, in most tests, also ends the folder
// name and the file name.
struct Saver {
    const char* name;
    std::function<void(const TBitmap&, const QString&)> save;
};

const Saver savers[] = {
    {"bmp", [](const TBitmap& b, const QString& path) { b.SaveToFile(path); }},
    {"jpeg",
     [](const TBitmap& b, const QString& path) {
         TJPEGImage j;
         j.Assign(&b);
         j.SaveToFile(path);
     }},
};

std::unique_ptr<TBitmap> Picture(int w, int h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    fillPattern(*b);
    return b;
}

} // namespace

TEST(AtomicSave, MissingFolderRaisesCannotCreateAndWritesNothing) {
    const QString dir = testsupport::freshTempDir("save-missing");
    auto b = Picture(8, 8);
    for (const Saver& s : savers) {
        SCOPED_TRACE(s.name);
        const QString path = dir + "/no/such/folder/picture.x";
        try {
            s.save(*b, path);
            FAIL() << "no exception";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message,
                      QString("Cannot create file \"%1\". No such file or directory").arg(path));
        }
        // Neither a temporary nor the first missing folder, "no", may have been created on the
        // way.
        EXPECT_TRUE(entries(dir).isEmpty());
    }
}

TEST(AtomicSave, WriteFailureKeepsTheOldFileWholeAndLeavesNoTemporary) {
    // As a 24-bit bitmap the pixels alone take 300 * 200 * 3 = 180000 bytes, against a limit of
    // 4096.
    auto b = Picture(300, 200); // far beyond the limit in both kinds
    for (const Saver& s : savers) {
        SCOPED_TRACE(s.name);
        const QString dir = testsupport::freshTempDir(QString("save-limit-") + s.name);
        const QString path = dir + "/picture." + s.name;
        const QByteArray old("the previous picture, which must survive");
        writeAll(path, old);
        // Filled in under the limit but checked after it is lifted, since the limit covers the
        // whole process, test output written to a file included.
        bool raised = false;
        QString message;
        {
            FileSizeLimit limit(4096);
            try {
                s.save(*b, path);
            } catch (const EWriteError& e) {
                raised = true;
                message = e.Message;
            }
        }
        EXPECT_TRUE(raised);
        EXPECT_EQ(message, QString("Cannot write file \"%1\". File too large").arg(path));
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(entries(dir), QStringList{QString("picture.") + s.name});
    }
}

TEST(AtomicSave, LongestAllowedNamesCanBeSaved) {
    // The limit is 255 bytes of the encoded name, whatever the characters.
    const struct {
        // Must begin with the encoded length, which the loop parses and compares with the real
        // one.
        const char* what;
        // For example, 125 characters of 2 bytes plus the 5 of "x.pic" give 255. At that length a
        // temporary cannot simply add its marks to the full name, as it would pass the limit
        // itself.
        QString name;
    } names[] = {
        {"254 bytes of ASCII", QString(250, 'p') + ".pic"},
        {"250 bytes in 3-byte characters", QString(82, QChar(0x65E5)) + ".pic"},
        {"255 bytes in 2-byte characters", QString(125, QChar(0xE4)) + "x.pic"},
        {"252 bytes in 4-byte characters", QString::fromUtf8("\U0001F52C").repeated(62) + ".pic"},
    };
    for (const auto& n : names)
        for (const Saver& s : savers) {
            SCOPED_TRACE(testing::Message() << n.what << ", " << s.name);
            // Guards the table: the first word of the label, such as "254", must equal the encoded
            // size.
            ASSERT_EQ(QFile::encodeName(n.name).size(), QString(n.what).section(' ', 0, 0).toInt());
            const QString dir = testsupport::freshTempDir(QString("save-long-") + s.name);
            auto b = Picture(4, 4);
            s.save(*b, dir + "/" + n.name);
            EXPECT_EQ(entries(dir), QStringList{n.name});
        }
}

TEST(AtomicSave, SuccessfulSaveReplacesTheFileAndKeepsItsPermissions) {
    for (const Saver& s : savers) {
        SCOPED_TRACE(s.name);
        const QString dir = testsupport::freshTempDir(QString("save-replace-") + s.name);
        auto b = Picture(30, 20);
        const QString path = dir + "/picture." + s.name;
        writeAll(path, "old");
        // Under the common umask 022 a new file would get 0644, so 0640 at the end shows that the
        // mode was carried over.
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
        s.save(*b, path);
        const QByteArray first = readAll(path);
        // The old content was 3 bytes, so a larger file proves the replacement.
        EXPECT_GT(first.size(), 100);
        // Saving twice under the same name overwrites silently.
        b->Canvas()->Brush.Color = clWhite;
        // Changes the pixels so that the second save must produce different bytes.
        b->Canvas()->FillRect(Rect(0, 0, 16, 16));
        s.save(*b, path);
        EXPECT_NE(readAll(path), first);
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        // Checked after two saves: the second took its mode from the file the first had put in
        // place.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(entries(dir), QStringList{QString("picture.") + s.name});
    }
}
