// Temporary file, complete write, rename: the old file survives any failure and
// no partial file is left behind. The temporary name starts with a dot and ends
// with a random part so that it never collides with a picture of the user's.
#include "atomicfile.h"

#include "exceptions.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFileWriter::AtomicFileWriter(const QString& target) : target_(target) {
    QFileInfo info(target);
    const QString dir = info.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A shortened name keeps the temporary one within the name length limit.
        tempPath_ = dir + QStringLiteral("/.") + info.fileName().left(100) +
                    QStringLiteral(".tmp-") +
                    QString::number(QRandomGenerator::global()->generate64(), 36);
        // 0666 lets the umask decide, as for any file the program creates.
        fd_ = ::open(QFile::encodeName(tempPath_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw CannotCreateFile(target_, errno);
    // Replacing a file keeps its permissions, as rewriting it in place would.
    struct stat st;
    if (::stat(QFile::encodeName(target_).constData(), &st) == 0 && S_ISREG(st.st_mode))
        (void)::fchmod(fd_, st.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (committed_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(QFile::encodeName(tempPath_).constData());
}

void AtomicFileWriter::Fail(int error) const {
    throw CannotWriteFile(target_, error);
}

void AtomicFileWriter::Write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        if (n == 0)
            Fail(EIO);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::WriteVector(const iovec* pieces, int count) {
    // Batches of IOV_MAX; a short write finishes the current batch piece by piece.
    while (count > 0) {
        int batch = count < IOV_MAX ? count : IOV_MAX;
        std::size_t want = 0;
        for (int i = 0; i < batch; ++i)
            want += pieces[i].iov_len;
        ssize_t n = ::writev(fd_, pieces, batch);
        if (n < 0 && errno != EINTR)
            Fail(errno);
        std::size_t done = n < 0 ? 0 : static_cast<std::size_t>(n);
        if (done < want) {
            for (int i = 0; i < batch; ++i) {
                std::size_t len = pieces[i].iov_len;
                if (done >= len) {
                    done -= len;
                    continue;
                }
                Write(static_cast<const char*>(pieces[i].iov_base) + done, len - done);
                done = 0;
            }
        }
        pieces += batch;
        count -= batch;
    }
}

void AtomicFileWriter::Commit() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
    if (::rename(QFile::encodeName(tempPath_).constData(),
                 QFile::encodeName(target_).constData()) != 0)
        Fail(errno);
    committed_ = true;
}
