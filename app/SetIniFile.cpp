// Reading set.ini: POSIX calls rather than QFile, so that the failure box can
// carry the system's own reason.
#include "SetIniFile.h"

#include "platform/vcl/exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TSetIniFile TSetIniFile::Load(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw CannotOpenFile(fileName, errno);
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno; // a folder opens but cannot be read
            ::close(fd);
            throw CannotOpenFile(fileName, error);
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    return FromBytes(bytes);
}

TSetIniFile TSetIniFile::FromBytes(const QByteArray& bytes) {
    TSetIniFile file;
    const QString text = QString::fromLocal8Bit(bytes);
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        file.lines_.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        file.lines_.append(text.mid(start));
    return file;
}

QString TSetIniFile::Value(const QString& key) const {
    for (const QString& line : lines_) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

QString SetIniPath(const QString& programFile) {
    QString folder = QFileInfo(programFile).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("set.ini");
}

namespace {
QString& PathOverride() {
    static QString path;
    return path;
}
} // namespace

QString ProgramSetIniPath() {
    if (!PathOverride().isEmpty())
        return PathOverride();
    return SetIniPath(QCoreApplication::applicationFilePath());
}

void SetSetIniPathOverride(const QString& path) {
    PathOverride() = path;
}
