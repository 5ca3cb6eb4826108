// set.ini bytes through the reader and the program's lookups, against a plain
// model: lines split at CR LF, LF or CR, and a key's value is the rest of the
// first line whose name (before its first '=') equals the key in any letter case.
#include "app/SetIniFile.h"
#include "tests/fuzz/fuzz_check.h"

#include <QRegularExpression>

namespace {

QStringList ModelLines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (lines.last().isEmpty()) // nothing after the last break, or no text at all
        lines.removeLast();
    return lines;
}

QString ModelValue(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QString::compare(line.left(eq), key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TSetIniFile file = TSetIniFile::FromBytes(bytes);
    const QStringList lines = ModelLines(QString::fromLocal8Bit(bytes));
    FUZZ_CHECK(file.Lines() == lines);
    static const char* const keys[] = {"Caption", "h50", "w50", "h110", "w110", "h200", "w200"};
    for (const char* key : keys)
        FUZZ_CHECK(file.Value(QString::fromLatin1(key)) ==
                   ModelValue(lines, QString::fromLatin1(key)));
    // The name part of every line as a key of its own.
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            FUZZ_CHECK(file.Value(line.left(eq)) == ModelValue(lines, line.left(eq)));
    }
    return 0;
}
