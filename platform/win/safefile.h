// Files the program keeps for itself (set.ini, the registry file, its lock, the
// measurement journal): opened only when they are regular files of a sane size,
// without blocking, and replaced atomically, through a symbolic link only when it
// leads to a regular file.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace safefile {

struct ReadResult {
    enum Status { Read, Missing, Refused } status = Missing;
    QByteArray bytes;
    // Why the file was refused: the system's reason or what the file is instead.
    QString reason;
};

// An open descriptor of a regular file, or why there is none.
struct OpenResult {
    enum Status { Opened, Missing, Refused } status = Missing;
    int fd = -1; // the caller closes it
    qint64 size = 0;
    QString reason;
};

enum class Links { Follow, Refuse };

// The one way the program opens a file it reads or appends to. `flags` are open()'s
// access flags (O_RDONLY, O_WRONLY | O_APPEND, O_RDWR | O_CREAT, ...); the open never
// blocks (O_NONBLOCK, which is then cleared), and what was opened is checked on the
// descriptor: anything but a regular file is refused with what it is, and so is one
// of more than maxBytes (negative: no cap). Links::Refuse refuses a symbolic link at
// `path` itself. Missing: nothing there and no O_CREAT (or a link that leads nowhere).
OpenResult openRegular(const QString& path, int flags, Links links, qint64 maxBytes,
                       mode_t createMode = 0);

// Follows symbolic links. A FIFO, device, socket or folder is refused before it is
// opened (a FIFO's open blocks, a device's read never ends); so is a file of more than
// maxBytes. Missing: nothing there (also a link that leads nowhere).
ReadResult readRegularFile(const QString& path, qint64 maxBytes);

// "a FIFO", "a character device", "a folder", ... for a reason text.
QString kindOf(mode_t mode);

// The file a replacement of `path` renames over: `path` itself when it is a regular
// file or does not exist, the end of its chain of links when that is a regular file.
// Anything else is refused with the reason in *reason.
bool replacementTarget(const QString& path, QString* target, QString* reason);

// The mode a newly created file gets: 0666 less the process's umask.
mode_t newFileMode();

// Replaces `target` (from replacementTarget) with `bytes` through a 0600 temporary
// beside it, given the old file's mode (or newFileMode) just before the rename;
// flushed before the rename. False with the system's reason in *reason.
bool replaceFile(const QString& target, const QByteArray& bytes, QString* reason);

} // namespace safefile
