// The settings lock. The kernel drops a flock() when its owner ends, however it
// ends, so a lock file left behind is no lock and nobody ever breaks a live one;
// the file itself stays, as removing it would race with the next owner.
#include "filelock.h"

#include "safefile.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace safefile {

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

FileLock::Result FileLock::take(const QString& path, int waitMs, QString* reason) {
    OpenResult opened = openRegular(path, O_RDWR | O_CREAT, Links::Refuse, -1, newFileMode());
    // Another user's lock file that may be read locks as well as one's own.
    if (opened.status != OpenResult::Opened && QFile::exists(path))
        if (OpenResult readOnly = openRegular(path, O_RDONLY, Links::Refuse, -1);
            readOnly.status == OpenResult::Opened)
            opened = readOnly;
    if (opened.status != OpenResult::Opened) {
        *reason = opened.reason;
        return Refused;
    }
    const int fd = opened.fd;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return Taken;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *reason = qt_error_string(errno);
            ::close(fd);
            return Refused;
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long elapsedMs =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs >= waitMs) {
            ::close(fd);
            return Busy;
        }
        const timespec pause{0, 2 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace safefile
