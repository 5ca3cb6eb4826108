// The registry file's format, apart from where the file lives and who may write
// it: its entries, the lines its reader would drop, and a change applied to its
// bytes. No locks and no flushes, so the fuzzer can run it fast.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace inifile {

// Every entry ("group/sub/name") with its text.
using Entries = QMap<QString, QString>;

// One change of a value or a group: Set writes `value` under `entry`; Remove takes
// `entry` away with everything under it.
struct Change {
    enum Kind { Set, Remove } kind = Set;
    QString entry;
    QString value;
};

Entries parse(const QByteArray& bytes);

// The first line (1-based) that the reader would drop or change when the file is
// written again: a comment, a line without '=' or without a name, an unclosed
// section, a ';' or ',' outside quotes; 0 when it takes every line.
int firstLineNotTaken(const QByteArray& bytes, QString* line = nullptr);

// The file's bytes after the changes; null when they cannot be made.
QByteArray apply(const QByteArray& bytes, const QList<Change>& changes);

// Whether `written` (the file after `changes`) still has every entry of `before`
// that no change touches, with its value: the reader's escapes and section names
// have more shapes than the line check tells, so a write is checked as made.
bool keepsOthers(const QByteArray& before, const QByteArray& written, const QList<Change>& changes);

// The changes laid over entries read from a file (what a read sees while they are
// not written yet).
void overlay(Entries* entries, const QList<Change>& changes);

// Removes private-copy folders that dead processes of this user left in the
// temporary folder (their exact name shape only). Returns how many went.
int removeLitter(const QString& tempFolder);

} // namespace inifile
