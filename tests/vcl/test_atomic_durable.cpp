// Saves survive crashes and power cuts: the file is flushed before the rename and
// the folder after it, a save killed at any point leaves the old or the new file
// whole, and the temporary files of crashed saves are removed by a later save in
// the same folder (only those: not another save's under way, not a user's file).
#include "picture_helpers.h"
#include "platform/vcl/atomicfile.h"
#include "platform/vcl/exceptions.h"
#include "tests/support/test_support.h"
#include "tests/vcl/save_content.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vcltest;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> g_calls;
int FailWith = 0; // errno the file flush answers (0: the real flush)

int recordingFsync(int fd) {
    struct stat st;
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    g_calls.push_back(folder ? "flush folder" : "flush file");
    if (!folder && FailWith) {
        errno = FailWith;
        return -1;
    }
    return ::fsync(fd);
}

int recordingRename(const char* from, const char* to) {
    g_calls.push_back("rename");
    return ::rename(from, to);
}

// Records the durable-save calls while in scope.
class RecordedCalls {
public:
    explicit RecordedCalls(int fileFlushError = 0) {
        g_calls.clear();
        FailWith = fileFlushError;
        previous_ = setAtomicFileCalls({recordingFsync, recordingRename});
    }
    ~RecordedCalls() {
        setAtomicFileCalls(previous_);
        FailWith = 0;
    }

private:
    AtomicFileCalls previous_{};
};

void save(const QString& path, const QByteArray& bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes.constData(), std::size_t(bytes.size()));
    writer.commit();
}

pid_t startSavingChild(const QString& target, std::size_t bytes) {
    const QByteArray file = QFile::encodeName(target);
    const std::string size = std::to_string(bytes);
    char* argv[] = {const_cast<char*>(ATOMIC_SAVE_CHILD), const_cast<char*>(file.constData()),
                    const_cast<char*>(size.c_str()), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, ATOMIC_SAVE_CHILD, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

void kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Sets a file's modification time this many seconds back.
void age(const QString& path, int seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

TEST(AtomicSave, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
    const QString dir = testsupport::freshTempDir("save-flush");
    RecordedCalls calls;
    save(dir + "/picture.bmp", "new picture");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"flush file", "rename", "flush folder"}));
    EXPECT_EQ(readAll(dir + "/picture.bmp"), "new picture");
}

TEST(AtomicSave, AFailedFlushKeepsTheOldFileAndLeavesNoTemporary) {
    const QString dir = testsupport::freshTempDir("save-flush-fails");
    const QString path = dir + "/picture.bmp";
    writeAll(path, "old picture");
    RecordedCalls calls(EIO);
    try {
        save(path, "new picture");
        FAIL() << "no exception";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message, QString("Cannot write file \"%1\". Input/output error").arg(path));
    }
    EXPECT_EQ(g_calls, std::vector<std::string>{"flush file"}); // never renamed
    EXPECT_EQ(readAll(path), "old picture");
    EXPECT_EQ(entries(dir), QStringList{"picture.bmp"});
}

TEST(AtomicSave, RemovesOnlyTheStaleTemporariesOfCrashedSaves) {
    const QString dir = testsupport::freshTempDir("save-stale");
    const int old = 2 * kStaleTemporarySeconds;
    const struct {
        const char* name;
        int age;
        bool locked; // by a save under way
        bool removed;
    } cases[] = {
        {".picture.bmp.capture-3k9zq1.part", old, false, true},          // a crashed save's
        {".other.jpg.capture-0.part", old, false, true},                 // another picture's
        {".picture.bmp.capture-3k9zq2.part", 0, false, false},           // just created by a save
        {".picture.bmp.capture-3k9zq3.part", old, true, false},          // a long save under way
        {".notes.tmp", old, false, false},                               // not our name
        {"picture.bmp.capture-3k9zq4.part", old, false, false},          // not hidden: not ours
        {".picture.bmp.capture-3K9ZQ5.part", old, false, false},         // not our digits
        {".picture.bmp.capture-12345678901234.part", old, false, false}, // too many digits
        {".picture.bmp.capture-3k9zq6", old, false, false},              // no end mark
        {".picture.bmp.capture-.part", old, false, false},               // no digits
        // The user's own hidden files that merely resemble temporaries.
        {".thesis.tex.tmp-backup", old, false, false},
        {".notes.tmp-v2", old, false, false},
        {".picture.bmp.tmp-3k9zq7", old, false, false},
        {".draft.capture-2.parts", old, false, false},
    };
    std::vector<int> locks;
    for (const auto& c : cases) {
        const QString path = dir + "/" + c.name;
        writeAll(path, "part of a picture");
        age(path, c.age);
        if (c.locked) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
        }
    }
    ASSERT_TRUE(QDir(dir).mkdir(".folder.capture-1.part"));
    age(dir + "/.folder.capture-1.part", old);

    save(dir + "/picture.bmp", "picture");

    QStringList expected{"picture.bmp", ".folder.capture-1.part"};
    for (const auto& c : cases)
        if (!c.removed)
            expected << c.name;
    expected.sort();
    QStringList entries = vcltest::entries(dir);
    entries.sort();
    EXPECT_EQ(entries, expected);
    for (int fd : locks)
        ::close(fd);
}

TEST(AtomicSave, KilledSavesNeverLeaveTheTargetBrokenOrMissing) {
    const std::size_t bytes = 1 << 20;
    const QString dir = testsupport::freshTempDir("save-kill-loop");
    const QString target = dir + "/picture.bmp";

    // How long the first save of a child takes: kills then land anywhere in a save.
    const Clock::time_point start = Clock::now();
    pid_t pid = startSavingChild(target, bytes);
    ASSERT_GT(pid, 0);
    const bool saved =
        testsupport::waitUntil([&] { return QFile::exists(target); }, std::chrono::seconds(20));
    const auto firstSave =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    kill(pid);
    ASSERT_TRUE(saved);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay(0, std::max<long>(firstSave.count(), 2000));
    const int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        pid = startSavingChild(target, bytes);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid);
        ASSERT_TRUE(QFile::exists(target)) << "round " << round;
        ASSERT_TRUE(isWholeSave(readAll(target), bytes)) << "round " << round;
    }

    // What the kills left becomes stale; the next save in the folder removes it.
    const QStringList left = QDir(dir).entryList(QDir::Hidden | QDir::Files);
    for (const QString& name : left)
        if (name != "picture.bmp")
            age(dir + "/" + name, 2 * kStaleTemporarySeconds);
    save(dir + "/another.bmp", "picture");
    QStringList entries = vcltest::entries(dir);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"another.bmp", "picture.bmp"}))
        << left.size() - 1 << " temporary files were left by " << rounds << " kills";
    std::printf(
        "[ figures  ] %d kills, first save %lld us, %lld temporary files left, all removed\n",
        rounds, static_cast<long long>(firstSave.count()), static_cast<long long>(left.size() - 1));
}
