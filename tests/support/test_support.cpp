// Waiting on a condition while the GUI thread's event loop runs, temporary folders
// and table case names: the bodies of test_support.h.
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cctype>

namespace testsupport {

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() >= deadline.count())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void pumpEvents(std::chrono::milliseconds span) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
    } while (t.elapsed() < span.count());
}

QString freshTempDir(const QString& name) {
    QDir root(qEnvironmentVariable("CAPTURE_TEST_TMP"));
    QString path = root.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

std::string caseName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

} // namespace testsupport
