// Reading and replacing the program's own small files with POSIX calls, so that
// what a path names is checked on the descriptor that is read and the system's
// reason reaches the message.
#include "safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {
namespace {

QString notRegular(mode_t mode) {
    // A folder keeps the system's own words, which messages have always given.
    if (S_ISDIR(mode))
        return qt_error_string(EISDIR);
    return QStringLiteral("It is %1, not a regular file").arg(kindOf(mode));
}

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("It is larger than %1 bytes").arg(maxBytes);
}

// The umask cannot be read without setting it, and setting it races with other
// threads creating files: the kernel shows it in /proc (Linux 4.7 and later).
mode_t readUmask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return mode_t(mask);
    }
    // Guards the process umask while it is read by setting it and putting it back.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

QString kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("a regular file");
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFCHR:
        return QStringLiteral("a character device");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    default:
        return QStringLiteral("no file of a known kind");
    }
}

OpenResult openRegular(const QString& path, int flags, Links links, qint64 maxBytes,
                       mode_t createMode) {
    OpenResult result;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // Looked at before opening: opening a device may act on it (a tape rewinds).
    const int looked =
        links == Links::Follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st);
    if (looked != 0 && errno == ENOENT && !(flags & O_CREAT))
        return result;
    result.status = OpenResult::Refused;
    if (looked != 0 && errno != ENOENT) {
        result.reason = qt_error_string(errno);
        return result;
    }
    if (looked == 0 && S_ISLNK(st.st_mode)) {
        result.reason = QStringLiteral("It is a symbolic link, which is not followed here");
        return result;
    }
    if (looked == 0 && !S_ISREG(st.st_mode)) {
        result.reason = notRegular(st.st_mode);
        return result;
    }
    int openFlags = flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::Refuse)
        openFlags |= O_NOFOLLOW;
    int fd;
    do
        fd = ::open(name.constData(), openFlags, createMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT && !(flags & O_CREAT)) {
            result.status = OpenResult::Missing;
            return result;
        }
        result.reason = errno == ELOOP && links == Links::Refuse
                            ? QStringLiteral("It is a symbolic link, which is not followed here")
                            : qt_error_string(errno);
        return result;
    }
    // The name may have been given to something else since it was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.reason = notRegular(st.st_mode);
        ::close(fd);
        return result;
    }
    if (maxBytes >= 0 && st.st_size > maxBytes) {
        result.reason = tooLarge(maxBytes);
        ::close(fd);
        return result;
    }
    // Only the open had to be kept from blocking; reads and writes of a regular file
    // never see the flag, but a file lock taken on it later should.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result.status = OpenResult::Opened;
    result.fd = fd;
    result.size = st.st_size;
    return result;
}

ReadResult readRegularFile(const QString& path, qint64 maxBytes) {
    ReadResult result;
    const OpenResult opened = openRegular(path, O_RDONLY, Links::Follow, maxBytes);
    if (opened.status != OpenResult::Opened) {
        result.status =
            opened.status == OpenResult::Missing ? ReadResult::Missing : ReadResult::Refused;
        result.reason = opened.reason;
        return result;
    }
    result.status = ReadResult::Refused;
    const int fd = opened.fd;
    QByteArray bytes;
    bytes.reserve(qsizetype(opened.size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // A file that grew past the limit while it was read is refused too.
        if (n < 0 || bytes.size() + n > maxBytes) {
            result.reason = n < 0 ? qt_error_string(errno) : tooLarge(maxBytes);
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    result.status = ReadResult::Read;
    result.bytes = bytes;
    return result;
}

bool replacementTarget(const QString& path, QString* target, QString* reason) {
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT) {
            *reason = qt_error_string(errno);
            return false;
        }
        *target = path;
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        *target = path;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        *reason = notRegular(st.st_mode);
        return false;
    }
    // Replacing the link itself would leave its target with the old contents; a
    // write through a link to a device or FIFO would replace the device.
    if (::stat(name.constData(), &st) != 0) {
        *reason = QStringLiteral("It is a symbolic link to nothing that exists");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = QStringLiteral("It is a symbolic link to %1, not to a regular file")
                      .arg(kindOf(st.st_mode));
        return false;
    }
    *target = QFileInfo(path).canonicalFilePath();
    if (target->isEmpty()) {
        *reason = QStringLiteral("Its symbolic link cannot be followed");
        return false;
    }
    return true;
}

mode_t newFileMode() {
    static const mode_t mask = readUmask();
    return 0666 & ~mask;
}

bool replaceFile(const QString& target, const QByteArray& bytes, QString* reason) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray to = QFile::encodeName(info.absoluteFilePath());
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + QFile::encodeName(info.fileName()).left(100) + ".capture-" +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        // Private until it is whole: others may only see it under its final mode.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = qt_error_string(errno);
        return false;
    }
    struct stat st;
    const mode_t mode =
        ::stat(to.constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : newFileMode();
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 &&
              (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.constData(), to.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        *reason = qt_error_string(error);
        ::unlink(temp.constData());
        return false;
    }
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace safefile
