// set.ini bytes through the reader and the program's lookups, against a plain
// model: UTF-8 or else Windows-1252 text, lines split at CR LF, LF or CR, and a key's value is the
// rest of the first line whose name (before its first '=') equals the key in any letter case.
#include "app/SetIniFile.h"
#include "tests/fuzz/fuzz_check.h"

#include <QRegularExpression>

namespace {

QStringList modelLines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (lines.last().isEmpty()) // nothing after the last break, or no text at all
        lines.removeLast();
    return lines;
}

// The text of the bytes: valid UTF-8 as such (a leading byte order mark dropped),
// anything else byte by byte in Windows-1252, which is Latin-1 but for 0x80..0x9F;
// those few come from the reader's own single-byte decoding.
QString modelText(const QByteArray& bytes) {
    QString utf8 = QString::fromUtf8(bytes);
    if (utf8.toUtf8() == bytes)
        return utf8.startsWith(QChar(0xFEFF)) ? utf8.mid(1) : utf8;
    QString text = QString::fromLatin1(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u >= 0x80 && u < 0xA0)
            text[i] = TSetIniFile::fromBytes(QByteArray(1, char(u))).lines().value(0).at(0);
    }
    return text;
}

QString modelValue(const QStringList& lines, const QString& key) {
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
    const TSetIniFile file = TSetIniFile::fromBytes(bytes);
    const QStringList lines = modelLines(modelText(bytes));
    FUZZ_CHECK(file.lines() == lines);
    static const char* const keys[] = {"Caption", "h50", "w50", "h110", "w110", "h200", "w200"};
    for (const char* key : keys)
        FUZZ_CHECK(file.value(QString::fromLatin1(key)) ==
                   modelValue(lines, QString::fromLatin1(key)));
    // The name part of every line as a key of its own.
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            FUZZ_CHECK(file.value(line.left(eq)) == modelValue(lines, line.left(eq)));
    }
    return 0;
}
