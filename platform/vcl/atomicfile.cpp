// Temporary file, complete write, flush, rename, folder flush: the old file
// survives any failure and no partial file is left behind. The temporary name is
// "." + the start of the target's name + ".capture-" + a random part + ".part", a
// shape no file of the user's has; the writer holds a lock on it while saving, so a
// save in the same folder can tell the leftovers of a crashed save (unlocked and
// old) from another save under way.
#include "atomicfile.h"

#include "exceptions.h"
#include "platform/win/safefile.h"
#include "vcl_log.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int (*)(int)> g_fsync{::fsync};
std::atomic<int (*)(const char*, const char*)> g_rename{::rename};

// The longest name a folder entry may have, in bytes.
constexpr std::size_t kNameMax = NAME_MAX;
// "." + prefix + ".capture-" + up to 13 base-36 digits of a 64-bit number + ".part".
// The prefix is only for a person looking at the folder, so it is kept short.
constexpr char kTempMark[] = ".capture-";
constexpr char kTempEnd[] = ".part";
constexpr std::size_t kRandomMax = 13;
constexpr std::size_t kPrefixMax = 100;
static_assert(1 + kPrefixMax + sizeof kTempMark - 1 + kRandomMax + sizeof kTempEnd - 1 <= kNameMax);

// The first bytes of an encoded name, at most `limit`, never cutting a UTF-8
// character in two.
QByteArray namePrefix(const QByteArray& name, std::size_t limit) {
    if (std::size_t(name.size()) <= limit)
        return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[qsizetype(end)]) & 0xC0) == 0x80)
        --end;
    return name.left(qsizetype(end));
}

// Whether a folder entry has the shape of our temporary names. Only that exact shape:
// a hidden file of the user's that merely resembles one is no leftover of ours.
bool isTemporaryName(const char* name) {
    const std::size_t length = std::strlen(name);
    const std::size_t endLength = sizeof kTempEnd - 1;
    if (length < 1 + 1 + sizeof kTempMark + endLength || name[0] != '.' ||
        std::strcmp(name + length - endLength, kTempEnd) != 0)
        return false;
    const char* mark = nullptr;
    for (const char* p = std::strstr(name + 2, kTempMark); p; p = std::strstr(p + 1, kTempMark))
        mark = p;
    if (!mark)
        return false;
    const char* digits = mark + sizeof kTempMark - 1;
    const std::size_t count = std::size_t(name + length - endLength - digits);
    if (mark + sizeof kTempMark - 1 > name + length - endLength || count == 0 || count > kRandomMax)
        return false;
    for (const char* p = digits; p < name + length - endLength; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z')))
            return false;
    return true;
}

// Removes the temporary files in `folder` that crashed saves of this user left:
// our name shape, a regular file of ours, unchanged for a while, and not locked by
// a save under way. Best effort: a save never fails because of what it finds here.
void removeStaleTemporaries(const QByteArray& folder) {
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            now - st.st_mtime < kStaleTemporarySeconds)
            continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A save under way holds its lock until its rename is done.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            (void)::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Flushes a descriptor; file systems that cannot flush (EINVAL) are taken as they are.
int flush(int fd) {
    if (g_fsync.load()(fd) == 0 || errno == EINVAL || errno == ENOTSUP)
        return 0;
    return errno;
}

} // namespace

AtomicFileCalls setAtomicFileCalls(AtomicFileCalls calls) {
    return {g_fsync.exchange(calls.fsync ? calls.fsync : ::fsync),
            g_rename.exchange(calls.rename ? calls.rename : ::rename)};
}

AtomicFileWriter::AtomicFileWriter(const QString& target) : target_(target) {
    // A link to a regular file is followed: the link stays a link and its file gets
    // the new picture. A link that leads nowhere or to a device is refused, as is
    // anything but a regular file, which a rename would silently replace.
    QString reason;
    if (!safefile::replacementTarget(target, &finalPath_, &reason))
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(target, reason));
    const QByteArray encodedFinal = QFile::encodeName(finalPath_);
    // The folder may allow the rename where the file forbids writing: the file's own
    // permission decides, as it would for a write in place.
    if (::faccessat(AT_FDCWD, encodedFinal.constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        throw cannotWriteFile(target_, errno);
    QFileInfo info(finalPath_);
    const QString dir = info.absolutePath();
    const QByteArray encodedDir = QFile::encodeName(dir);
    removeStaleTemporaries(encodedDir);
    // Bounded in encoded bytes: a valid name of up to 255 bytes in characters of
    // several bytes each still leaves room for the temporary name.
    const QByteArray prefix = namePrefix(QFile::encodeName(info.fileName()), kPrefixMax);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = encodedDir + "/." + prefix + kTempMark +
                                QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                                kTempEnd;
        tempPath_ = QFile::decodeName(path);
        // Private while it is written: others may see the picture only under the
        // final mode, given just before the rename.
        fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw cannotCreateFile(target_, errno);
    // Held until the rename: tells other saves in this folder that the file is in use.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (committed_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(QFile::encodeName(tempPath_).constData());
}

void AtomicFileWriter::fail(int error) const {
    throw cannotWriteFile(target_, error);
}

void AtomicFileWriter::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (n == 0)
            fail(EIO);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::writeVector(const iovec* pieces, int count) {
    // Batches of IOV_MAX; a short write finishes the current batch piece by piece.
    while (count > 0) {
        int batch = count < IOV_MAX ? count : IOV_MAX;
        std::size_t want = 0;
        for (int i = 0; i < batch; ++i)
            want += pieces[i].iov_len;
        ssize_t n = ::writev(fd_, pieces, batch);
        if (n < 0 && errno != EINTR)
            fail(errno);
        std::size_t done = n < 0 ? 0 : static_cast<std::size_t>(n);
        if (done < want) {
            for (int i = 0; i < batch; ++i) {
                std::size_t len = pieces[i].iov_len;
                if (done >= len) {
                    done -= len;
                    continue;
                }
                write(static_cast<const char*>(pieces[i].iov_base) + done, len - done);
                done = 0;
            }
        }
        pieces += batch;
        count -= batch;
    }
}

void AtomicFileWriter::commit() {
    const QByteArray encodedTarget = QFile::encodeName(finalPath_);
    // Replacing a file keeps its permissions, as rewriting it in place would; a new
    // file gets what the umask leaves, as any file the program creates.
    struct stat st;
    const mode_t mode = ::stat(encodedTarget.constData(), &st) == 0 && S_ISREG(st.st_mode)
                            ? mode_t(st.st_mode & 07777)
                            : safefile::newFileMode();
    if (::fchmod(fd_, mode) != 0)
        fail(errno);
    // The data reaches the disk before the name points at it; otherwise a power cut
    // soon after the rename can leave the target empty.
    if (const int error = flush(fd_))
        fail(error);
    if (g_rename.load()(QFile::encodeName(tempPath_).constData(), encodedTarget.constData()) != 0)
        fail(errno);
    committed_ = true;
    // The descriptor stays open (and locked) until the rename is done; after a
    // successful flush closing it cannot lose data.
    ::close(fd_);
    fd_ = -1;
    // The rename is an entry of the folder: flush the folder so that it survives too.
    // A folder that may be written but not read (0333) cannot be opened for that; the
    // file is whole and in place by now, so that is no failed save.
    const QString folder = QFileInfo(finalPath_).absolutePath();
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        // Read at once: the log's own calls before it is reached may change it.
        const int openError = errno;
        qCWarning(vcl::lcVcl).noquote()
            << "saved" << target_ << "but its folder" << folder
            << "cannot be opened to flush the rename:" << qt_error_string(openError);
        return;
    }
    const int error = flush(dirFd);
    ::close(dirFd);
    if (error)
        fail(error);
}
