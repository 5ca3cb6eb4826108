// Reading set.ini: only a regular file of a sane size, opened without blocking,
// and a failure box that carries the operating system's own reason (errno).
#include "SetIniFile.h"

#include "AppLog.h"

#include "platform/vcl/exceptions.h"
#include "platform/win/safefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

namespace {
// The box says it too, but only to whoever sits at the screen; the log line reaches an
// installer or a support log as well.
EFOpenError unreadable(const QString& fileName, int error) {
    qCWarning(lcApp).noquote() << "cannot read set.ini" << fileName << "-"
                               << QString::fromLocal8Bit(std::strerror(error));
    return cannotOpenFile(fileName, error);
}
} // namespace

TSetIniFile TSetIniFile::load(const QString& fileName) {
    const safefile::ReadResult read = safefile::readRegularFile(fileName, kMaxSetIniBytes);
    switch (read.status) {
    case safefile::ReadResult::Missing:
        throw unreadable(fileName, ENOENT);
    case safefile::ReadResult::Refused:
        qCWarning(lcApp).noquote() << "cannot read set.ini" << fileName << "-" << read.reason;
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, read.reason));
    case safefile::ReadResult::Read:
        break;
    }
    return fromBytes(read.bytes);
}

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their own code.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u < 0xA0 ? Cp1252High[u - 0x80] : char16_t(u));
    }
    return text;
}

// Operators write set.ini in an editor of their own: UTF-8 (with or without a byte
// order mark) or the Western Windows code page of older tools. Text that is valid
// UTF-8 is taken as such; anything else is Windows-1252, which decodes every byte.
QString decodeSetIni(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCp1252(bytes);
}

} // namespace

TSetIniFile TSetIniFile::fromBytes(const QByteArray& bytes) {
    TSetIniFile file;
    const QString text = decodeSetIni(bytes);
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

namespace {
// The index of the first line named `key`, -1 when none is.
qsizetype findLine(const QStringList& lines, const QString& key, qsizetype* eqAt) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            *eqAt = eq;
            return i;
        }
    }
    return -1;
}
} // namespace

QString TSetIniFile::value(const QString& key) const {
    qsizetype eq = 0;
    const qsizetype i = findLine(lines_, key, &eq);
    return i < 0 ? QString() : lines_.at(i).mid(eq + 1);
}

bool TSetIniFile::contains(const QString& key) const {
    qsizetype eq = 0;
    return findLine(lines_, key, &eq) >= 0;
}

QString setIniPath(const QString& programFile) {
    QString folder = QFileInfo(programFile).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("set.ini");
}

namespace {
QString& pathOverride() {
    static QString path;
    return path;
}
} // namespace

QString programSetIniPath() {
    if (!pathOverride().isEmpty())
        return pathOverride();
    return setIniPath(QCoreApplication::applicationFilePath());
}

void setSetIniPathOverride(const QString& path) {
    pathOverride() = path;
}
