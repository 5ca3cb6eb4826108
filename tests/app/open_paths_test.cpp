// Every file the program reads or appends to, with something else in its place: a
// FIFO, a folder, a device node of the test's own, a link to each, an unreadable
// file. Each open returns or refuses within a second and nothing goes through it.
#include "app/SetIniFile.h"
#include "measure/MeasureJournal.h"
#include "platform/win/registry.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs `call` on a thread of its own; false when it has not returned within a
// second (the thread is left behind, blocked: the test has failed anyway).
bool returnsWithinASecond(std::function<void()> call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([call = std::move(call), done] {
        try {
            call();
        } catch (...) {
        }
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

// What a path of the program is, and the call that opens it.
struct ProgramFile {
    const char* name;
    QString (*path)(const QString& dir);
    void (*open)(const QString& dir);
};

const QString kKey = QStringLiteral(R"(software\vorn\simpAP)");

const ProgramFile kFiles[] = {
    {"set.ini", [](const QString& d) { return d + "/set.ini"; },
     [](const QString& d) { (void)TSetIniFile::load(d + "/set.ini"); }},
    {"registry.ini read", [](const QString& d) { return d + "/registry.ini"; },
     [](const QString& d) {
         registry::setFilePath(d + "/registry.ini");
         (void)registry::readString(kKey, "Left");
     }},
    {"registry.ini write", [](const QString& d) { return d + "/registry.ini"; },
     [](const QString& d) {
         registry::setFilePath(d + "/registry.ini");
         (void)registry::writeString(kKey, "Left", "365");
     }},
    {"registry.ini.lock", [](const QString& d) { return d + "/registry.ini.lock"; },
     [](const QString& d) {
         registry::setFilePath(d + "/registry.ini");
         (void)registry::writeString(kKey, "Left", "365");
     }},
    {"measurements.csv", [](const QString& d) { return d + "/capture/measurements.csv"; },
     [](const QString& d) {
         qputenv("XDG_DATA_HOME", QFile::encodeName(d));
         (void)appendJournalLine(QStringLiteral("measurement,line\n"));
     }},
};

} // namespace

TEST(OpenPaths, NothingInAFilesPlaceHoldsTheProgramOrIsWrittenThrough) {
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    const QString root = testsupport::freshTempDir("open-paths");
    const char* const kinds[] = {
        "fifo",           "folder",         "device",     "link to fifo",
        "link to folder", "link to device", "unreadable", "link to unreadable"};
    int n = 0;
    for (const ProgramFile& file : kFiles) {
        for (const char* kind : kinds) {
            SCOPED_TRACE(std::string(file.name) + " as " + kind);
            const QString dir = root + QStringLiteral("/%1").arg(++n);
            const QString path = file.path(dir);
            const QString folder = QFileInfo(path).absolutePath();
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString what = QString(kind).remove("link to ");
            const QString thing = QString(kind).startsWith("link") ? dir + "/thing" : path;
            const QByteArray thingName = QFile::encodeName(thing);
            if (what == "fifo") {
                ASSERT_EQ(::mkfifo(thingName.constData(), 0600), 0);
            } else if (what == "folder") {
                ASSERT_TRUE(QDir().mkdir(thing));
            } else if (what == "device") {
                // The kernel's "null" numbers, in the test's own folder.
                if (::mknod(thingName.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                    std::printf("[ skipped  ] %s as %s: mknod is not allowed here\n", file.name,
                                kind);
                    continue;
                }
            } else {
                QFile f(thing);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("[software]\nother=1\n");
                f.close();
                ASSERT_EQ(::chmod(thingName.constData(), 0), 0);
            }
            if (thing != path) {
                ASSERT_TRUE(QFile::link(thing, path));
            }
            struct stat before {};
            ASSERT_EQ(::stat(thingName.constData(), &before), 0);

            EXPECT_TRUE(returnsWithinASecond([&] { file.open(dir); })) << "blocked";

            struct stat after {};
            ASSERT_EQ(::stat(thingName.constData(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode) << "still what it was";
            // Root may read and write a file of mode 0000: only the journal refuses a
            // link to it, whoever runs the program.
            const bool rootMayWrite = what == "unreadable" && ::geteuid() == 0 &&
                                      !(thing != path && QString(file.name) == "measurements.csv");
            if (!rootMayWrite) {
                EXPECT_EQ(after.st_size, before.st_size) << "nothing written through it";
            }
            if (what == "fifo") {
                // Anything written into it waits there for a reader.
                const int fd = ::open(thingName.constData(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(fd, 0);
                char byte;
                EXPECT_LE(::read(fd, &byte, 1), 0);
                ::close(fd);
            }
            if (thing != path) {
                EXPECT_EQ(QFile::symLinkTarget(path), thing) << "the link stays";
            }
            registry::discardPending();
        }
    }
    registry::setFilePath({});
    qputenv("XDG_DATA_HOME", previousData);
}
