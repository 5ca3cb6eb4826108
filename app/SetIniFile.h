// The start-up file set.ini beside the program: name=value lines read once at
// start-up. A key matches the first line whose name equals it regardless of letter
// case; its value is the rest of that line exactly as written.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Far above any real set.ini (a few hundred bytes).
inline constexpr qint64 kMaxSetIniBytes = 1 << 20;
// The longest caption the window takes: a huge one ends an X11 program at start.
inline constexpr qsizetype kMaxCaptionChars = 256;

class TSetIniFile {
public:
    // Reads the whole file. Throws EFOpenError ("Cannot open file "%s". %s") when it
    // cannot be opened or read, and when it is no regular file (a FIFO would block
    // start-up, a device never ends) or larger than kMaxSetIniBytes.
    static TSetIniFile load(const QString& fileName);
    // Lines of the bytes, split at CR LF, LF or CR. Valid UTF-8 is read as UTF-8 (a
    // leading byte order mark skipped), anything else as Windows-1252.
    static TSetIniFile fromBytes(const QByteArray& bytes);

    // The value of the first line named `key`, empty when no line is.
    QString value(const QString& key) const;
    // True when a line is named `key` (its value may be empty).
    bool contains(const QString& key) const;
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};

// The folder of `programFile` with a trailing separator, then "set.ini".
QString setIniPath(const QString& programFile);

// The set.ini the program reads: beside the running program's file unless tests
// point it elsewhere with setSetIniPathOverride (empty restores the default).
QString programSetIniPath();
void setSetIniPathOverride(const QString& path);
