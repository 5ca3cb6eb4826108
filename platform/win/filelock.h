// A lock between processes on a file beside the one it guards: a kernel lock
// (flock) on a regular file, so it ends with its owner and never goes stale, and
// taking it never waits longer than its caller allows.
#pragma once

#include <QString>

namespace safefile {

class FileLock {
public:
    enum Result { Taken, Busy, Refused };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock at `path` (made when missing), waiting at most waitMs for a
    // live owner. Refused at once with the reason in *reason for anything but a
    // regular file there (not even a link is followed), or a file that cannot be
    // opened; Busy when another owner still holds it after waitMs.
    Result take(const QString& path, int waitMs, QString* reason);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace safefile
