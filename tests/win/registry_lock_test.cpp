// The settings lock and the values that wait in memory: whatever stands at the
// lock's place, a write returns within a frame and loses no value, neither its own
// nor that of a program that holds the lock while it writes.
#include "platform/win/registry.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral(R"(software\vorn\capture\Fm_showStretch)");

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// Each case puts something at registry.ini.lock, then writes a value as the lens
// panel does on the GUI thread. A FIFO there froze the program for ever, a folder or
// an unreadable file for 10 s at every write.
TEST(RegistryLock, NoWriteWaitsLongerThanAFrameAndNoValueIsLost) {
    const bool root = ::geteuid() == 0;
    enum Expect { Written, Refused, Waits };
    const struct {
        const char* name;
        Expect expect;
        const char* reason; // of a refusal
    } cases[] = {
        {"fifo", Refused, "It is a FIFO, not a regular file"},
        {"folder", Refused, "Is a directory"},
        {"link", Refused, "It is a symbolic link, which is not followed here"},
        // Root reads any file; a user is told why.
        {"mode 0000", root ? Written : Refused, "Permission denied"},
        {"another user's", Written, nullptr},
        {"stale", Written, nullptr},
        {"live owner", Waits, nullptr},
    };
    const QString dir = testsupport::freshTempDir("reg-lock-cases");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = dir + "/" + QString(c.name).replace(' ', '-').remove('\'');
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString file = sub + "/registry.ini";
        const QString lockPath = file + ".lock";
        const QByteArray lockName = QFile::encodeName(lockPath);
        const QByteArray before = "[software]\nother=1\n";
        put(file, before);
        int owner = -1;
        const QString which = c.name;
        if (which == "fifo") {
            ASSERT_EQ(::mkfifo(lockName.constData(), 0600), 0);
        } else if (which == "folder") {
            ASSERT_TRUE(QDir().mkdir(lockPath));
        } else if (which == "link") {
            put(sub + "/elsewhere", "");
            ASSERT_TRUE(QFile::link("elsewhere", lockPath));
        } else if (which == "mode 0000") {
            put(lockPath, "");
            ASSERT_EQ(::chmod(lockName.constData(), 0), 0);
        } else if (which == "another user's") {
            put(lockPath, "");
            if (!root || ::chown(lockName.constData(), 65534, 65534) != 0)
                std::printf("[ note     ] the lock stays the test's own: not root\n");
            ASSERT_EQ(::chmod(lockName.constData(), 0644), 0);
        } else if (which == "stale") {
            put(lockPath, "4194305\ncapture\nsomehost\n"); // its writer was killed
        } else if (which == "live owner") {
            owner = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(owner, 0);
            ASSERT_EQ(::flock(owner, LOCK_EX), 0);
        }
        registry::setFilePath(file);
        QElapsedTimer clock;
        clock.start();
        const bool ok = registry::writeString(kKey, "Lens", "110X");
        const qint64 ms = clock.elapsed();
        const QString error = registry::lastError();
        std::printf("[ measured ] %s: %lld ms\n", c.name, static_cast<long long>(ms));
        EXPECT_EQ(ok, c.expect != Refused) << error.toStdString();
        if (c.expect != Written) { // the cases that used to wait
            EXPECT_LT(ms, 50) << "the GUI thread was held";
        }
        EXPECT_EQ(registry::readString(kKey, "Lens").value_or(""), "110X")
            << "the value is kept in memory at least";
        switch (c.expect) {
        case Written:
            EXPECT_FALSE(registry::hasPending());
            EXPECT_TRUE(contents(file).contains("Lens=110X"));
            break;
        case Refused:
            EXPECT_EQ(contents(file), before) << "nothing written past a refused lock";
            EXPECT_EQ(error, QString("Cannot write the registry file \"%1\". Its lock file \"%2\" "
                                     "cannot be used. %3")
                                 .arg(file, lockPath, c.reason));
            break;
        case Waits: {
            EXPECT_EQ(contents(file), before) << "not written past a live owner";
            // The owner writes a value of its own, then lets go.
            put(file, "[software]\nother=1\nfromOwner=2\n");
            ::close(owner);
            EXPECT_TRUE(registry::flushPending(1000)) << registry::lastError().toStdString();
            const QByteArray after = contents(file);
            EXPECT_TRUE(after.contains("Lens=110X")) << after.constData();
            EXPECT_TRUE(after.contains("fromOwner=2")) << after.constData();
            break;
        }
        }
        registry::discardPending();
    }
    registry::setFilePath({});
}

// A hand-edited registry.ini with a comment and a line without '=': the reader would
// drop both at the next write. It stays byte for byte; the values of the run live in
// memory, and the operator is told once.
TEST(RegistryLock, AFileWithLinesTheReaderDropsIsNeverWrittenOver) {
    const QString dir = testsupport::freshTempDir("reg-whole");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"comment", "; important notes, do not lose\n[General]\nx=1\n"},
        {"no equals", "[software]\nother=1\nimportant notes, do not lose\n"},
        {"hash comment", "# notes\n[software]\nother=1\n"},
        {"comment after a value", "[software]\nother=1 ; one\n"},
        {"a list", "[software\\vorn\\capture\\calibration]\nscale250=0,25\n"},
        {"twice the same name", "[software]\nother=1\nother=2\n"},
        {"no name", "[software]\n=1\n"},
        {"another format", "{\"software\": {\"other\": 1}}\n"},
        {"unclosed section", "[software\nother=1\n"},
        // Shapes the fuzzer found: each came back changed or under another name.
        {"empty section", "[]\nLens=\"4wfl3]\n"},
        {"unclosed quote", "[software]\nother=\"open\n"},
        {"empty part in a name", "[software]\nre[e[vs/=\n"},
        {"empty part in a section", "[s//vorn]\nVersion=1\n"},
        {"quoted name", "[software]\n\"a=b\" c=1\n"},
        {"text after a section", "[software/]x=\"a, b\"[software/vorn]\nLeft=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + "/" + QString(c.name).replace(' ', '-') + ".ini";
        put(file, c.bytes);
        registry::setFilePath(file);
        registry::forgetNotices();
        QStringList notices;
        registry::setNoticeSink([&](const QString& text) { notices << text; });
        for (const char* lens : {"50X", "110X", "200X"})
            EXPECT_TRUE(registry::writeString(kKey, "Lens", lens));
        EXPECT_TRUE(registry::writeStrings(kKey, {{"Left", "1"}, {"Top", "2"}}));
        EXPECT_TRUE(registry::deleteValue(kKey, "Top"));
        EXPECT_EQ(registry::readString(kKey, "Lens").value_or(""), "200X");
        EXPECT_EQ(registry::readString(kKey, "Left").value_or(""), "1");
        EXPECT_FALSE(registry::readString(kKey, "Top").has_value());
        EXPECT_FALSE(registry::flushPending(0)) << "what would be lost is not written";
        EXPECT_EQ(contents(file), c.bytes);
        ASSERT_EQ(notices.size(), 1) << "once per cause";
        EXPECT_TRUE(notices.first().startsWith(
            QString("The registry file \"%1\" is not written over: its line ").arg(file)))
            << notices.first().toStdString();
        registry::setNoticeSink({});
        registry::discardPending();
    }
    // What the program writes itself is taken whole, and so is an edit that keeps the form.
    const QString clean = dir + "/clean.ini";
    put(clean, "[General]\nnote=\"a; b\"\n\n[software]\nother = 1\n");
    registry::setFilePath(clean);
    ASSERT_TRUE(registry::writeString(kKey, "Lens", "50X"));
    EXPECT_FALSE(registry::hasPending());
    ASSERT_TRUE(registry::writeString(kKey, "Lens", "110X"));
    EXPECT_EQ(registry::readString("", "note").value_or(""), "a; b");
    EXPECT_EQ(registry::readString("software", "other").value_or(""), "1");
    EXPECT_TRUE(contents(clean).contains("Lens=110X"));
    registry::setFilePath({});
}

// A writer killed mid-run leaves its private-copy folder in the temporary folder
// (52 of them on one machine) and maybe an unfinished replacement beside the file:
// the next start removes exactly those, and nothing that only looks alike.
TEST(RegistryLock, WhatAKilledWriterLeftIsRemovedAtTheNextStart) {
    const QString dir = testsupport::freshTempDir("reg-litter");
    const QString file = dir + "/registry.ini";
    QProcess writer;
    writer.start(REGISTRY_WRITER, {file, kKey, "Left", "365", "hold"});
    ASSERT_TRUE(writer.waitForReadyRead(20000));
    ASSERT_EQ(writer.readLine().trimmed(), "ready");
    const QString shape = QStringLiteral("capture-registry-%1-*").arg(writer.processId());
    const QDir temp(QDir::tempPath());
    ASSERT_EQ(temp.entryList({shape}, QDir::Dirs).size(), 1) << "its private copies";
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(5000));
    // Left beside the file by a write that was killed, and look-alikes.
    const QStringList parts = {".registry.ini.capture-1x2y3z.part", ".registry.ini.capture-q.part"};
    const QStringList alike = {".registry.ini.capture-1x2y3z.part.keep",
                               "registry.ini.capture-a.part", ".other.ini.capture-a.part",
                               ".registry.ini.capture-A_B.part"};
    for (const QString& name : parts + alike)
        put(dir + "/" + name, "x");
    const QString mine = QDir::tempPath() + "/capture-registry-notapid-abcdef";
    ASSERT_TRUE(QDir().mkpath(mine));

    EXPECT_GE(registry::removeLitter(), 1);
    EXPECT_TRUE(temp.entryList({shape}, QDir::Dirs).isEmpty());
    EXPECT_TRUE(QDir(mine).exists()) << "not the exact shape";
    registry::setFilePath(file);
    ASSERT_TRUE(registry::writeString(kKey, "Top", "89"));
    for (const QString& name : parts)
        EXPECT_FALSE(QFile::exists(dir + "/" + name)) << name.toStdString();
    for (const QString& name : alike)
        EXPECT_TRUE(QFile::exists(dir + "/" + name)) << name.toStdString();
    EXPECT_EQ(registry::readString(kKey, "Left").value_or(""), "365");
    QDir().rmdir(mine);
    registry::setFilePath({});
}
