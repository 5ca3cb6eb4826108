// Waiting on a condition while the GUI thread's event loop runs, and the fixed
// offscreen screen sizes the tests set: the bodies of test_support.h.
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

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

} // namespace testsupport
